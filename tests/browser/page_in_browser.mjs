// Writes index pages with raravoz-index for a folder of hostile names holding real pictures,
// opens them in headless Chromium (also with lazy thumbnails) and shows that every picture
// loads, every link leads to its file, each name is shown as it is, and nothing executable comes
// from a name.
//
// Usage: node page_in_browser.mjs RARAVOZ_INDEX SCRATCH_FOLDER
// Exit 0 when every check holds, 1 on a failure, 2 on a usage error, 77 (skipped) when Chromium
// or playwright-core is missing and CI is not set.

import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

import {finish, lacksThumbnails, loadBrowser} from './browser_support.mjs';
import {b, fileUrlFromBytes, join, pathFromFileUrl, runWithByteArgs, shownText} from './bytes.mjs';
import {pictureKind, PICTURES} from './pictures.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));

// The folder's own name: spaces, #, %, &, quotes, angle brackets, non-ASCII and an invalid byte.
const FOLDER_NAME = join(`pics #1 %41 & 'sq' "dq" <b>bold é 日本 `, Buffer.from([0xff]), ' end');

// Picture names; each is written as a real picture of the kind its extension names.
const NAMES = [
    'plain.gif',
    ' leading space.gif',
    '  two leading.jpg',
    'trailing space.gif ',
    'inner  two  spaces.bmp',
    'hash#frag.gif',
    'percent%.jpg',
    'percent%41.gif',
    '%2F.gif',
    'amp&amp;.bmp',
    'a&b.gif',
    'apos\'quote.gif',
    'dq"quote.jpg',
    'gt>lt<.gif',
    '<img src=x onerror=alert(1)>.gif',
    'x" onerror="alert(1).gif',
    'x\' onerror=\'alert(1).jpg',
    'javascript:alert(1).gif',
    'colon:only.bmp',
    '?.jpg',
    'query?x=1.jpeg',
    'back\\slash.bmp',
    'semi;colon=eq.gif',
    'café é.gif',
    '日本.jpg',
    'smile 😀.gif',
    'ctl\x01char.gif',
    'tab\there.JPEG',
    'line\nbreak.jpg',
    'cr\rname.gif',
    'del\x7f.bmp',
    'UPPER.JPG',
].map(b);

// Names that are not valid UTF-8. Each invalid byte stands alone, so every decoder shows one
// U+FFFD for each of them.
const INVALID_NAMES = [
    join('bad', Buffer.from([0xff, 0xfe]), '.gif'),
    join('surrogate', Buffer.from([0xed, 0xa0, 0x80]), '.jpg'),
    join('overlong', Buffer.from([0xc0, 0xaf]), '.bmp'),
];

// Files the page must not list: not pictures, hidden, or a folder.
const NOT_LISTED = ['notes.txt', '.hidden.gif', 'raravoz.html'].map(b);
const SUBFOLDER = b('sub # %.gif');
const BACKGROUND = b('back é #%.gif');

// The default patterns and one that takes names with trailing spaces.
const PATTERNS = '*.gif;*.jpg;*.jpeg;*.bmp;*.gif *';

// The only elements the page's format holds; any other comes from a name.
const ALLOWED_TAGS =
    new Set('HTML HEAD TITLE BODY I HR CENTER TABLE TBODY TR TD A IMG BR P'.split(' '));

const failures = [];
const fail = (what) => failures.push(what);
// A name for a message: printable ASCII as it is, every other byte as \xNN.
function show(bytes) {
    let out = '';
    for (const c of bytes) {
        out += c >= 0x20 && c < 0x7f ? String.fromCharCode(c) :
                                       '\\x' + c.toString(16).padStart(2, '0');
    }
    return `"${out}"`;
}

// Makes the hostile folder with its pictures and the files that must stay out of the page.
function makeFolder(scratch) {
    fs.rmSync(scratch, {recursive: true, force: true});
    fs.mkdirSync(scratch, {recursive: true});
    const dir = join(path.resolve(scratch), '/', FOLDER_NAME);
    fs.mkdirSync(dir);
    const pictures = new Map();  // latin1 key of the name -> { name, kind }
    for (const name of [...NAMES, ...INVALID_NAMES]) {
        const kind = pictureKind(name);
        fs.writeFileSync(join(dir, '/', name), PICTURES[kind].bytes);
        pictures.set(name.toString('latin1'), {name, kind});
    }
    for (const name of NOT_LISTED) fs.writeFileSync(join(dir, '/', name), PICTURES.gif.bytes);
    const sub = join(dir, '/', SUBFOLDER);
    fs.mkdirSync(sub);
    const background = join(sub, '/', BACKGROUND);
    fs.writeFileSync(background, PICTURES.bmp.bytes);
    return {dir, pictures, background};
}

// The page's bytes: 7-bit ASCII, every line ended by CR LF, no stray CR or LF.
function checkPageBytes(page, label) {
    const bad = page.findIndex((byte) => byte >= 0x80);
    if (bad >= 0)
        fail(`${label}: byte 0x${page[bad].toString(16)} at offset ${bad} is not 7-bit ASCII`);
    for (let i = 0; i < page.length; i++) {
        if (page[i] === 0x0a && page[i - 1] !== 0x0d)
            fail(`${label}: LF without CR at offset ${i}`);
        if (page[i] === 0x0d && page[i + 1] !== 0x0a)
            fail(`${label}: CR without LF at offset ${i}`);
    }
    if (page.length < 2 || page[page.length - 2] !== 0x0d || page[page.length - 1] !== 0x0a) {
        fail(`${label}: the last line does not end in CR LF`);
    }
}

// Everything the checks need, read inside the page.
async function readPage() {
    const all = [...document.querySelectorAll('*')];
    const table = document.querySelector('table');
    const readCell = (td) => {
        const a = td.querySelector('a');
        const img = td.querySelector('img');
        return {
            html: td.outerHTML,
            text: td.textContent,
            childTags: [...td.children].map((e) => e.tagName),
            linkTags: a ? [...a.children].map((e) => e.tagName) : [],
            href: a ? a.href : null,
            linkText: a ? a.textContent : null,
            src: img ? img.src : null,
            loading: img ? img.getAttribute('loading') : null,
            complete: img ? img.complete : false,
            width: img ? img.naturalWidth : 0,
            height: img ? img.naturalHeight : 0,
        };
    };
    const loadImage = (src) => new Promise((resolve) => {
        const img = new Image();
        img.onload = () => resolve({width: img.naturalWidth, height: img.naturalHeight});
        img.onerror = () => resolve({width: 0, height: 0});
        img.src = src;
    });
    const eventAttributes = (e) => e.getAttributeNames()
                                       .filter((n) => n.toLowerCase().startsWith('on'))
                                       .map((n) => `${e.tagName} ${n}`);
    const background = document.body.getAttribute('background');
    const backgroundUrl = background === null ? null : new URL(background, document.baseURI).href;
    return {
        tags: [...new Set(all.map((e) => e.tagName))],
        eventAttributes: all.flatMap(eventAttributes),
        scripts: document.scripts.length,
        title: document.querySelector('title')?.textContent ?? null,
        heading: document.querySelector('body > i')?.textContent ?? null,
        backgroundUrl,
        backgroundSize: backgroundUrl === null ? null : await loadImage(backgroundUrl),
        cells: table ? [...table.querySelectorAll('td')].map(readCell) : [],
        otherLinks: [...document.querySelectorAll('a')]
                        .filter((a) => !table || !table.contains(a))
                        .map((a) => a.href),
    };
}

// The listed picture a resolved URL leads to, or a failure.
function pictureAt(href, what, folder) {
    const target = pathFromFileUrl(href);
    const folderUrl = fileUrlFromBytes(join(folder.dir, '/'));
    if (href.startsWith(folderUrl)) href = '<folder>/' + href.slice(folderUrl.length);
    if (!target) {
        fail(`${what}: ${JSON.stringify(href)} is not a plain file URL`);
        return undefined;
    }
    const prefix = join(folder.dir, '/');
    const name = target.subarray(prefix.length);
    if (!target.subarray(0, prefix.length).equals(prefix) || name.includes(0x2f)) {
        fail(`${what}: ${JSON.stringify(href)} leads outside the folder`);
        return undefined;
    }
    const onDisk = fs.readdirSync(folder.dir, {encoding: 'buffer'}).some((n) => n.equals(name));
    const picture = folder.pictures.get(name.toString('latin1'));
    if (!onDisk || !picture) {
        fail(`${what}: ${JSON.stringify(href)} leads to ${
            show(name)}, which is not a picture in the folder`);
        return undefined;
    }
    return picture;
}

// The listed picture a thumbnail's resolved URL stands for: a file in raravoz-thumbs named after
// the picture, with ".jpg" or ".png" added; or a failure.
function thumbnailAt(href, what, folder) {
    const target = pathFromFileUrl(href);
    const prefix = join(folder.dir, '/raravoz-thumbs/');
    if (!target || !target.subarray(0, prefix.length).equals(prefix)) {
        fail(`${what}: ${JSON.stringify(href)} is not a thumbnail in raravoz-thumbs`);
        return undefined;
    }
    const file = target.subarray(prefix.length);
    const ending = file.subarray(file.length - 4).toString('latin1');
    const picture = folder.pictures.get(file.subarray(0, file.length - 4).toString('latin1'));
    if (!fs.existsSync(target) || !['.jpg', '.png'].includes(ending) || !picture) {
        fail(`${what}: ${JSON.stringify(href)} is not the thumbnail of a listed picture`);
        return undefined;
    }
    return picture;
}

// With thumbnails, what a cell draws: a thumbnail, or the picture itself where it is its own
// thumbnail (a small GIF or JPEG; a BMP never is); or a failure.
function thumbnailOrPictureAt(href, what, folder) {
    const target = pathFromFileUrl(href);
    const prefix = join(folder.dir, '/raravoz-thumbs/');
    if (target && target.subarray(0, prefix.length).equals(prefix))
        return thumbnailAt(href, what, folder);
    const picture = pictureAt(href, what, folder);
    if (picture && picture.kind === 'bmp') {
        fail(`${what}: ${JSON.stringify(href)} is a BMP shown without a thumbnail`);
        return undefined;
    }
    return picture;
}

async function checkInBrowser(browser, folder, showNames, label, thumbnails = false) {
    const page = await browser.newPage();
    const events = [];
    page.on('dialog', async (dialog) => {
        events.push(`a ${dialog.type()} dialog opened: ${JSON.stringify(dialog.message())}`);
        await dialog.dismiss().catch(() => {});
    });
    page.on('pageerror', (error) => events.push(`a script ran and failed: ${error.message}`));
    page.on('request', (request) => {
        if (!request.url().startsWith('file:'))
            events.push(`a request left the disk: ${request.url()}`);
    });

    await page.goto(
        fileUrlFromBytes(join(folder.dir, '/raravoz.htm')), {waitUntil: 'load', timeout: 30000});
    // Lazy pictures load once they are in view.
    await page.evaluate(() => window.scrollTo(0, document.body.scrollHeight));
    await page.waitForTimeout(300);  // lets late error handlers or timers fire
    const seen = await page.evaluate(readPage);
    await page.close();

    for (const event of events) fail(`${label}: ${event}`);
    for (const tag of seen.tags)
        if (!ALLOWED_TAGS.has(tag)) fail(`${label}: a <${tag}> element came from a name`);
    for (const attr of seen.eventAttributes) fail(`${label}: event attribute ${attr}`);
    if (seen.scripts) fail(`${label}: ${seen.scripts} <script> element(s)`);

    const shownFolder = shownText(folder.dir);
    if (seen.title !== ` Imagelist for ${shownFolder} `)
        fail(`${label}: title ${JSON.stringify(seen.title)}`);
    if (seen.heading !== `Imagelist for ${shownFolder}`)
        fail(`${label}: heading ${JSON.stringify(seen.heading)}`);

    if (showNames) {
        const bg = seen.backgroundUrl && pathFromFileUrl(seen.backgroundUrl);
        if (!bg || !bg.equals(folder.background)) {
            fail(`${label}: background ${JSON.stringify(seen.backgroundUrl)} does not lead to ${
                show(folder.background)}`);
        } else if (
            seen.backgroundSize.width !== PICTURES.bmp.width ||
            seen.backgroundSize.height !== PICTURES.bmp.height) {
            fail(`${label}: background picture did not load`);
        }
    } else if (seen.backgroundUrl !== null) {
        fail(`${label}: unexpected background ${JSON.stringify(seen.backgroundUrl)}`);
    }

    if (seen.otherLinks.length !== 1 || !seen.otherLinks[0].startsWith('mailto:')) {
        fail(`${label}: links outside the table should be the credit's one mailto link: ${
            JSON.stringify(seen.otherLinks)}`);
    }

    const found = new Set();
    let pictureCells = 0;
    for (const [index, cell] of seen.cells.entries()) {
        if (cell.href === null && cell.src === null) {
            if (cell.text !== ' ' || cell.childTags.length)
                fail(`${label}: odd blank cell ${cell.html}`);
            continue;
        }
        pictureCells++;
        const what = `${label}: cell ${index + 1}`;
        const expectedTags = showNames ? ['IMG', 'BR'] : ['IMG'];
        if (cell.childTags.join() !== 'A' || cell.linkTags.join() !== expectedTags.join()) {
            fail(`${what}: holds ${cell.childTags} / ${cell.linkTags}, not a link around ${
                expectedTags}`);
        }
        const linked =
            cell.href === null ? undefined : pictureAt(cell.href, `${what} link`, folder);
        const drawn = cell.src === null   ? undefined
            : thumbnails ? thumbnailOrPictureAt(cell.src, `${what} thumbnail`, folder)
                         : pictureAt(cell.src, `${what} image`, folder);
        if (thumbnails && cell.loading?.toLowerCase() !== 'lazy')
            fail(`${what}: the thumbnail is not marked to load lazily`);
        if (!linked || !drawn) continue;
        const key = linked.name.toString('latin1');
        if (drawn !== linked) fail(`${what}: the image and the link lead to different files`);
        if (found.has(key)) fail(`${what}: ${show(linked.name)} appears twice`);
        found.add(key);
        const size = PICTURES[linked.kind];
        if (!cell.complete || cell.width !== size.width || cell.height !== size.height) {
            fail(`${what}: the picture did not load (${cell.width}x${cell.height}, complete ${
                cell.complete})`);
        }
        const expectedText = showNames ? ' ' + shownText(linked.name) : '';
        if (cell.linkText !== expectedText) {
            fail(`${what}: shows ${JSON.stringify(cell.linkText)}, expected ${
                JSON.stringify(expectedText)}`);
        }
    }
    if (pictureCells !== folder.pictures.size) {
        fail(`${label}: ${pictureCells} pictures on the page, ${
            folder.pictures.size} in the folder`);
    }
    for (const [key, {name}] of folder.pictures)
        if (!found.has(key)) fail(`${label}: ${show(name)} is not linked`);
}

async function main() {
    const [indexPath, scratch] = process.argv.slice(2);
    if (!indexPath || !scratch) {
        console.error('usage: node page_in_browser.mjs RARAVOZ_INDEX SCRATCH_FOLDER');
        process.exit(2);
    }
    const {chromium, chromiumPath} = await loadBrowser(HERE);

    const folder = makeFolder(scratch);
    const runs = [
        {
            label: 'with file names',
            showNames: true,
            args: [
                '--show-filenames', '--columns', '3', '--background-color', 'ffffff',
                '--text-color', '000080', '--background-picture', folder.background
            ],
        },
        {label: 'without file names', showNames: false, args: ['--columns', '5']},
        {
            label: 'with lazy thumbnails',
            showNames: false,
            thumbnails: true,
            args: ['-t', '--lazy', '--columns', '4'],
        },
    ];

    const browser = await chromium.launch({
        executablePath: chromiumPath,
        args: [
            '--disable-gpu', '--no-first-run', '--disable-background-networking',
            '--disable-component-update', '--disable-sync'
        ],
        timeout: 60000,
    });
    try {
        for (const run of runs) {
            const result =
                runWithByteArgs(indexPath, [...run.args, '--patterns', PATTERNS, folder.dir]);
            if (run.thumbnails && lacksThumbnails(result)) {
                console.log(`${run.label}: skipped, this raravoz-index has no thumbnails`);
                continue;
            }
            if (result.error || result.status !== 0) {
                fail(`${run.label}: raravoz-index exited ${result.status} ${result.error ?? ''} ${
                    result.stderr}`);
                continue;
            }
            checkPageBytes(fs.readFileSync(join(folder.dir, '/raravoz.htm')), run.label);
            await checkInBrowser(browser, folder, run.showNames, run.label, run.thumbnails);
        }
    } finally {
        await browser.close();
    }

    finish(failures, scratch, 'folder',
           `ok: ${folder.pictures.size} hostile names, ${runs.length} pages checked in ${chromiumPath}`);
}

main().catch((error) => {
    console.error(`FAIL: ${error.stack || error}`);
    process.exit(1);
});
