// Tiny valid pictures, each of its own size so a loaded image shows which file it came from.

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

// An uncompressed 24-bit BMP of the size: file header, BITMAPINFOHEADER, rows padded to 4 bytes.
export function makeBmp(width, height) {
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
            b.writeUIntLE(0x2040c0, 54 + y * rowBytes + x * 3, 3);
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
