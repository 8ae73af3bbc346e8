// Writes the pages of a tree of folders with hostile names at every level (raravoz-index -r -t
// --lazy), opens each in headless Chromium and shows that exactly the expected pages exist, that
// every navigation link leads to a page of the tree and every cover loads, and that a screen of
// pixel ratio 1 fetches each thumbnail while one of ratio 2 fetches its twice-as-large version.
//
// Usage: node tree_in_browser.mjs RARAVOZ_INDEX SCRATCH_FOLDER
// Exit 0 when every check holds, 1 on a failure, 2 on a usage error, 77 (skipped) when Chromium
// or playwright-core is missing (and CI is not set) or the build has no thumbnails.

import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

import {finish, lacksThumbnails, loadBrowser, SKIP} from './browser_support.mjs';
import {b, fileUrlFromBytes, join, pathFromFileUrl, runWithByteArgs} from './bytes.mjs';
import {makeBmp, PICTURES} from './pictures.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));

const TOP = join('tree é #%&"<>', Buffer.from([0xff]));
const SUB = b('y #1 é, x');
const DEEP = b('deep &<>?');
const BAD = join(Buffer.from([0xfe]), ' bad');
// A picture larger than twice the thumbnail box (so it gets a version for dense screens), with
// a space and a comma in its name, and one smaller than the box (so it gets neither).
const BIG = b('big, one.bmp');
const SMALL = b('small.gif');

const failures = [];
const fail = (what) => failures.push(what);
const show = (bytes) => JSON.stringify(bytes.toString('latin1'));

// The tree; gives the folders (relative, as bytes) that must get a page.
function makeTree(scratch) {
    fs.rmSync(scratch, {recursive: true, force: true});
    fs.mkdirSync(scratch, {recursive: true});
    const top = join(path.resolve(scratch), '/', TOP);
    const at = (...parts) => join(top, ...parts.flatMap((p) => ['/', p]));
    fs.mkdirSync(at(SUB, DEEP), {recursive: true});
    fs.writeFileSync(at(BIG), makeBmp(400, 300));
    fs.writeFileSync(at(SMALL), PICTURES.gif.bytes);
    fs.writeFileSync(at(SUB, b('p ?.jpg')), PICTURES.jpeg.bytes);
    fs.writeFileSync(at(SUB, DEEP, b('q%.bmp')), makeBmp(40, 20));
    fs.mkdirSync(at(BAD));
    fs.writeFileSync(at(BAD, b('z.gif')), PICTURES.gif.bytes);
    // Never given a page: hidden, a thumbnail folder, a link back up, an empty branch.
    fs.mkdirSync(at(b('.hidden')));
    fs.writeFileSync(at(b('.hidden'), b('h.gif')), PICTURES.gif.bytes);
    fs.mkdirSync(at(b('old')));
    // A thumbnail folder of another name: its record and its thumbnails.
    fs.writeFileSync(at(b('old'), b('.raravoz-thumbs')), 'raravoz-thumbs 3\n');
    fs.writeFileSync(at(b('old'), b('o.gif.jpg')), PICTURES.gif.bytes);
    fs.symlinkSync('..', at(b('loop')));
    fs.mkdirSync(at(b('empty'), b('e2')), {recursive: true});
    fs.writeFileSync(at(b('empty'), b('e2'), b('notes.txt')), 'x');
    return {top, pages: [b(''), SUB, join(SUB, '/', DEEP), BAD]};
}

// Every raravoz.htm below the top, links not followed, as paths relative to the top.
function pagesOnDisk(top) {
    const found = [];
    const walk = (dir, rel) => {
        for (const entry of fs.readdirSync(dir, {encoding: 'buffer', withFileTypes: true})) {
            const name = Buffer.from(entry.name);
            const full = join(dir, '/', name);
            if (entry.isDirectory()) {
                walk(full, rel.length ? join(rel, '/', name) : name);
            } else if (entry.isFile() && name.equals(b('raravoz.htm'))) {
                found.push(rel);
            }
        }
    };
    walk(top, b(''));
    return found;
}

const pageFile = (top, rel) => join(top, rel.length ? join('/', rel) : '', '/raravoz.htm');

async function checkNavigation(browser, tree) {
    const context = await browser.newContext();
    const expected = new Set(tree.pages.map((p) => pageFile(tree.top, p).toString('latin1')));
    const reached = new Set([pageFile(tree.top, b('')).toString('latin1')]);
    for (const rel of tree.pages) {
        const label = `page of ${show(rel)}`;
        const page = await context.newPage();
        await page.goto(fileUrlFromBytes(pageFile(tree.top, rel)), {waitUntil: 'load'});
        await page.evaluate(() => window.scrollTo(0, document.body.scrollHeight));
        const links = await page.evaluate(async () => {
            const table = document.querySelector('table');
            const outside = [...document.querySelectorAll('a')].filter(
                (a) => !table.contains(a) && !a.href.startsWith('mailto:'));
            const images = outside.flatMap((a) => [...a.querySelectorAll('img')]);
            await Promise.all(images.map((img) => img.decode().catch(() => {})));
            return outside.map((a) => {
                const img = a.querySelector('img');
                return {
                    href: a.href,
                    text: a.textContent,
                    cover: img ? {src: img.currentSrc, width: img.naturalWidth} : null,
                };
            });
        });
        const up = links.filter((l) => l.text === '..');
        if (up.length !== (rel.length ? 1 : 0)) fail(`${label}: ${up.length} links up`);
        for (const link of links) {
            const target = pathFromFileUrl(link.href);
            if (!target || !expected.has(target.toString('latin1'))) {
                fail(`${label}: the link ${JSON.stringify(link.href)} is not a page of the tree`);
                continue;
            }
            reached.add(target.toString('latin1'));
            if (link.text !== '..' && (!link.cover || link.cover.width === 0)) {
                fail(`${label}: the link to ${JSON.stringify(link.href)} shows no loaded cover`);
            }
        }
        await page.close();
    }
    for (const file of expected) {
        if (!reached.has(file)) fail(`no link leads to ${JSON.stringify(file)}`);
    }
    await context.close();
}

// Which thumbnail files a screen of the pixel ratio fetches for the top page's two pictures.
async function fetchedAt(browser, top, ratio) {
    const context = await browser.newContext({deviceScaleFactor: ratio});
    const page = await context.newPage();
    const fetched = [];
    const thumbs = join(top, '/raravoz-thumbs/');
    page.on('request', (request) => {
        const target = pathFromFileUrl(request.url());
        if (target && target.subarray(0, thumbs.length).equals(thumbs))
            fetched.push(target.subarray(thumbs.length).toString('latin1'));
    });
    await page.goto(fileUrlFromBytes(pageFile(top, b(''))), {waitUntil: 'load'});
    // The file's own pixels (an IMG of a 2x source reports half of them), and the size shown.
    const sizes = await page.evaluate(async () => {
        const images = [...document.querySelectorAll('table img')];
        await Promise.all(images.map((img) => img.decode().catch(() => {})));
        return Promise.all(images.map(async (img) => {
            const file = new Image();
            file.src = img.currentSrc;
            await file.decode().catch(() => {});
            return [file.naturalWidth, file.naturalHeight, img.width, img.height];
        }));
    });
    await context.close();
    return {fetched: fetched.sort(), sizes};
}

async function checkDenseScreens(browser, tree) {
    const html = fs.readFileSync(pageFile(tree.top, b(''))).toString('latin1');
    const cell = '<TD><A HREF="big, one.bmp"><IMG SRC="raravoz-thumbs/big, one.bmp.jpg" ' +
        'SRCSET="raravoz-thumbs/big%2C%20one.bmp@2x.jpg 2x" HEIGHT= 120 WIDTH= 160 ' +
        'ALIGN=MIDDLE BORDER=0 LOADING=LAZY></A></TD>';
    if (!html.includes(cell)) fail(`the big picture's cell is not ${cell}`);
    // The small picture is its own thumbnail: no SRCSET, and nothing fetched from the thumbnails.
    if (!html.includes('<IMG SRC="small.gif" HEIGHT= 1 WIDTH= 1 '))
        fail('the small picture is not shown as itself at its own size');
    const expected = {
        1: {fetched: ['big, one.bmp.jpg'], big: [160, 120]},
        2: {fetched: ['big, one.bmp@2x.jpg'], big: [320, 240]},
    };
    for (const ratio of [1, 2]) {
        const {fetched, sizes} = await fetchedAt(browser, tree.top, ratio);
        const want = expected[ratio];
        if (JSON.stringify(fetched) !== JSON.stringify(want.fetched)) {
            fail(`at pixel ratio ${ratio} the page fetched ${JSON.stringify(fetched)}, not ${
                JSON.stringify(want.fetched)}`);
        }
        const big = sizes[0] ?? [];
        if (big[0] !== want.big[0] || big[1] !== want.big[1] || big[2] !== 160 || big[3] !== 120) {
            fail(`at pixel ratio ${ratio} the big thumbnail is ${JSON.stringify(big)}`);
        }
    }
}

async function main() {
    const [indexPath, scratch] = process.argv.slice(2);
    if (!indexPath || !scratch) {
        console.error('usage: node tree_in_browser.mjs RARAVOZ_INDEX SCRATCH_FOLDER');
        process.exit(2);
    }
    const {chromium, chromiumPath} = await loadBrowser(HERE);

    const tree = makeTree(scratch);
    const result = runWithByteArgs(indexPath, ['-r', '-t', '--lazy', tree.top]);
    if (lacksThumbnails(result)) {
        console.error('SKIP: this raravoz-index has no thumbnails');
        process.exit(SKIP);
    }
    if (result.error || result.status !== 0) {
        console.error(`FAIL: raravoz-index exited ${result.status} ${result.stderr}`);
        process.exit(1);
    }
    const onDisk = pagesOnDisk(tree.top).map((p) => p.toString('latin1')).sort();
    const wanted = tree.pages.map((p) => p.toString('latin1')).sort();
    if (JSON.stringify(onDisk) !== JSON.stringify(wanted))
        fail(`pages ${JSON.stringify(onDisk)}, expected ${JSON.stringify(wanted)}`);

    const browser = await chromium.launch({
        executablePath: chromiumPath,
        args: [
            '--disable-gpu', '--no-first-run', '--disable-background-networking',
            '--disable-component-update', '--disable-sync'
        ],
        timeout: 60000,
    });
    try {
        await checkNavigation(browser, tree);
        await checkDenseScreens(browser, tree);
    } finally {
        await browser.close();
    }

    finish(failures, scratch, 'tree',
           `ok: ${tree.pages.length} pages of a tree and their thumbnails checked in ${chromiumPath}`);
}

main().catch((error) => {
    console.error(`FAIL: ${error.stack || error}`);
    process.exit(1);
});
