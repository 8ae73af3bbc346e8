// File names as bytes: making them, turning them into file URLs and back, and running a program
// with arguments that are not valid UTF-8.

import {spawnSync} from 'node:child_process';

export const b = (text) => Buffer.from(text, 'utf8');
export const join = (...parts) => Buffer.concat(parts.map((p) => (Buffer.isBuffer(p) ? p : b(p))));

// A file URL for an absolute path given as bytes: every byte but unreserved ones and "/" as %XX.
export function fileUrlFromBytes(pathBytes) {
    let url = 'file://';
    for (const byte of pathBytes) {
        const c = String.fromCharCode(byte);
        url += /[A-Za-z0-9\/._~-]/.test(c) ? c :
                                             '%' + byte.toString(16).toUpperCase().padStart(2, '0');
    }
    return url;
}

// The bytes a URL's percent-encoded text stands for; non-ASCII characters as UTF-8.
export function percentDecode(text) {
    const out = [];
    for (let i = 0; i < text.length; i++) {
        if (text[i] === '%' && /^[0-9A-Fa-f]{2}$/.test(text.slice(i + 1, i + 3))) {
            out.push(parseInt(text.slice(i + 1, i + 3), 16));
            i += 2;
        } else {
            out.push(...b(text[i]));
        }
    }
    return Buffer.from(out);
}

// The file path (bytes) a resolved file URL points at, or undefined for any other URL.
export function pathFromFileUrl(href) {
    let url;
    try {
        url = new URL(href);
    } catch {
        return undefined;
    }
    if (url.protocol !== 'file:' || url.host !== '' || url.search !== '' || url.hash !== '') {
        return undefined;
    }
    return percentDecode(url.pathname);
}

// Text a browser shows for a name: UTF-8 decoded, each invalid sequence as U+FFFD.
export const shownText = (bytes) => new TextDecoder('utf-8').decode(bytes);

// Writes an argument as a printf %b escape so that any byte reaches the program unchanged.
function shellEscape(arg) {
    let out = '';
    for (const byte of Buffer.isBuffer(arg) ? arg : b(arg)) {
        const c = String.fromCharCode(byte);
        out += /[A-Za-z0-9 ._\/=,+-]/.test(c) ? c : '\\0' + byte.toString(8).padStart(3, '0');
    }
    return out;
}

// Runs a program with arguments given as strings or bytes. node passes only UTF-8 arguments,
// so a POSIX shell decodes each one with printf before it starts the program.
export function runWithByteArgs(program, args) {
    const script = 'prog=$1; shift; n=$#; while [ "$n" -gt 0 ]; do ' +
        'a=$(printf "%bx" "$1"); shift; set -- "$@" "${a%x}"; n=$((n - 1)); done; ' +
        'exec "$prog" "$@"';
    return spawnSync('sh', ['-c', script, 'sh', program, ...args.map(shellEscape)], {
        encoding: 'utf8',
        timeout: 60000,
    });
}
