// Tiny valid pictures, each of its own size so a loaded image shows which file it came from;
// BMPs of any size and colour; and a reader of the PNG screenshots browsers take.

import zlib from 'node:zlib';

// A 1x1 GIF (one transparent pixel).
const gif = Buffer.from('R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==', 'base64');

// A 2x2 baseline JPEG of one red colour.
const jpeg = Buffer.from(
    '/9j/2wBDABALDA4MChAODQ4SERATGCgaGBYWGDEjJR0oOjM9PDkzODdASFxOQERXRTc4UG1RV19iZ2hnPk1xeXBk' +
        'eFxlZ2P/2wBDARESEhgVGC8aGi9jQjhCY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2Nj' +
        'Y2NjY2NjY2NjY2P/wAARCAACAAIDASIAAhEBAxEB/8QAFQABAQAAAAAAAAAAAAAAAAAAAAX/xAAUEAEAAAAA' +
        'AAAAAAAAAAAAAAAA/8QAFQEBAQAAAAAAAAAAAAAAAAAABAb/xAAUEQEAAAAAAAAAAAAAAAAAAAAA/9oADAMB' +
        'AAIRAxEAPwCWAAon/9k=',
    'base64');

// An uncompressed 24-bit BMP of the size and colour (0xRRGGBB): file header, BITMAPINFOHEADER,
// rows padded to 4 bytes.
export function makeBmp(width, height, rgb = 0x2040c0) {
    const rowBytes = Math.ceil((width * 3) / 4) * 4;
    const pixelBytes = rowBytes * height;
    const b = Buffer.alloc(54 + pixelBytes);
    b.write('BM', 0, 'latin1');
    b.writeUInt32LE(b.length, 2);
    b.writeUInt32LE(54, 10);
    b.writeUInt32LE(40, 14);
    b.writeInt32LE(width, 18);
    b.writeInt32LE(height, 22);
    b.writeUInt16LE(1, 26);
    b.writeUInt16LE(24, 28);
    b.writeUInt32LE(pixelBytes, 34);
    for (let y = 0; y < height; y++) {
        for (let x = 0; x < width; x++) {
            b.writeUIntLE(rgb, 54 + y * rowBytes + x * 3, 3);  // little-endian: blue, green, red
        }
    }
    return b;
}

export const PICTURES = {
    gif: {bytes: gif, width: 1, height: 1},
    jpeg: {bytes: jpeg, width: 2, height: 2},
    bmp: {bytes: makeBmp(3, 2), width: 3, height: 2},
};

// The kind of picture a name's extension stands for, or undefined.
export function pictureKind(nameBytes) {
    const m = /\.(gif|jpe?g|bmp)\s*$/i.exec(nameBytes.toString('latin1'));
    if (!m) return undefined;
    const ext = m[1].toLowerCase();
    return ext === 'jpg' ? 'jpeg' : ext;
}

// The pixels of an 8-bit, non-interlaced RGB or RGBA PNG: {width, height, at(x, y) => [r, g, b]}.
export function readPng(bytes) {
    if (bytes.toString('latin1', 1, 4) !== 'PNG') throw new Error('not a PNG');
    let width = 0, height = 0, channels = 0;
    const data = [];
    for (let at = 8; at + 8 <= bytes.length;) {
        const length = bytes.readUInt32BE(at);
        const type = bytes.toString('latin1', at + 4, at + 8);
        const body = bytes.subarray(at + 8, at + 8 + length);
        if (type === 'IHDR') {
            width = body.readUInt32BE(0);
            height = body.readUInt32BE(4);
            channels = {2: 3, 6: 4}[body[9]];
            if (body[8] !== 8 || !channels || body[12] !== 0)
                throw new Error(`a PNG of depth ${body[8]}, colour type ${body[9]}, interlace ${
                    body[12]}`);
        } else if (type === 'IDAT') {
            data.push(body);
        }
        at += 12 + length;
    }
    const raw = zlib.inflateSync(Buffer.concat(data));
    const stride = width * channels;
    const pixels = Buffer.alloc(stride * height);
    for (let y = 0; y < height; y++) {
        const filter = raw[y * (stride + 1)];
        const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
        const row = y * stride;
        for (let i = 0; i < stride; i++) {
            const left = i >= channels ? pixels[row + i - channels] : 0;
            const up = y > 0 ? pixels[row - stride + i] : 0;
            const corner = y > 0 && i >= channels ? pixels[row - stride + i - channels] : 0;
            let predicted = 0;
            if (filter === 1) predicted = left;
            else if (filter === 2) predicted = up;
            else if (filter === 3) predicted = (left + up) >> 1;
            else if (filter === 4) {
                const p = left + up - corner;
                const [pa, pb, pc] = [Math.abs(p - left), Math.abs(p - up), Math.abs(p - corner)];
                predicted = pa <= pb && pa <= pc ? left : pb <= pc ? up : corner;
            } else if (filter !== 0) {
                throw new Error(`PNG filter ${filter}`);
            }
            pixels[row + i] = (line[i] + predicted) & 0xff;
        }
    }
    return {
        width,
        height,
        at: (x, y) => {
            const i = Math.floor(y) * stride + Math.floor(x) * channels;
            return [pixels[i], pixels[i + 1], pixels[i + 2]];
        },
    };
}
