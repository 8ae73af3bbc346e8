// The page of raravoz-index -t --lazy --viewer --captions in a stock Firefox headless (driven
// through its own WebDriver BiDi), from file://, on a folder of hostile names: the thumbnails
// drawn; a #name address opens its picture; the arrow keys, Home, Tab and Escape; a click
// opens the view and Back closes it; a phone's width. Screenshots show the view's backdrop over
// the page and each picture drawn in its own colour; no script error, no dialog, nothing run
// from a name or a caption, and the policy honoured.
//
// Usage: node viewer_in_firefox.mjs RARAVOZ_INDEX SCRATCH_FOLDER
// Exit 0 when every check holds, 1 on a failure, 2 on a usage error, 77 (skipped) when Firefox,
// the ws package or exiftool is missing and CI is not set.

import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

import {findFirefox, finish, lacksThumbnails, missing} from './browser_support.mjs';
import {b, fileUrlFromBytes, join, runWithByteArgs, shownText} from './bytes.mjs';
import {launchFirefox} from './firefox_bidi.mjs';
import {makeBmp, PICTURES, readPng} from './pictures.mjs';
import {viewState} from './viewer_state.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const WINDOW = {width: 1000, height: 700};

// Each picture is one colour (0xRRGGBB), so a screenshot shows which one is drawn; the JPEG
// (two pixels square) carries a hostile description.
const CAPTION = '<script>alert(2)</script> & "q" <img src=x onerror=alert(3)>';
const PICTURES_MADE = [
    {name: b('<img src=x onerror=alert(1)>.bmp'), size: [640, 400], rgb: 0xd02020},
    {name: b('x" onerror="alert(1) #frag.bmp'), size: [300, 460], rgb: 0x20b040},
    {name: b('café 日本 %41.bmp'), size: [1600, 500], rgb: 0x2040d0},  // wider than the window
    {name: b('javascript:alert(1).jpg'), caption: CAPTION},
    {name: join('not utf-8 ', Buffer.from([0xff]), '.bmp'), size: [500, 500], rgb: 0xe0c020},
];

const failures = [];
const fail = (what) => failures.includes(what) || failures.push(what);
let shotFolder;
let expectRefusal = false;  // while the test's own unlisted script is meant to be refused

// A screenshot whose pixels are not as expected, kept for a look.
function keepShot(png, label) {
    fs.mkdirSync(shotFolder, {recursive: true});
    fs.writeFileSync(path.join(shotFolder, `${label.replace(/[^A-Za-z0-9]+/g, '-')}.png`), png);
}

function makeFolder(dir) {
    fs.mkdirSync(dir, {recursive: true});
    for (const p of PICTURES_MADE) {
        const file = join(dir, '/', p.name);
        fs.writeFileSync(file, p.size ? makeBmp(...p.size, p.rgb) : PICTURES.jpeg.bytes);
        if (p.caption) {
            const r = runWithByteArgs(
                'exiftool', ['-q', '-overwrite_original', `-ImageDescription=${p.caption}`, file]);
            if (r.status !== 0) fail(`exiftool: ${r.stderr}`);
        }
    }
}

const near = (seen, rgb) => [rgb >> 16, (rgb >> 8) & 0xff, rgb & 0xff].every(
    (c, i) => Math.abs(seen[i] - c) <= 24);
const hex = (pixel) => '#' + pixel.map((c) => c.toString(16).padStart(2, '0')).join('');

// Points inside a rectangle: its centre and four more between the centre and the corners.
const insidePoints =
    (r) => [[0.5, 0.5], [0.25, 0.25], [0.75, 0.25], [0.25, 0.75], [0.75, 0.75]].map(
        ([fx, fy]) => [r.left + fx * r.width, r.top + fy * r.height]);

// The page's pictures: each link's address and HREF, its thumbnail's name and place.
const links = () => [...document.querySelectorAll('table a')].map((a) => {
    const img = a.querySelector('img');
    const r = img.getBoundingClientRect();
    return {
        href: a.href,
        attribute: a.getAttribute('href'),
        alt: img.getAttribute('alt'),
        thumbnail: {complete: img.complete, naturalWidth: img.naturalWidth},
        caption: a.parentNode.querySelector('span.text')?.textContent ?? '',
        rect: {left: r.left, top: r.top, width: r.width, height: r.height},
    };
});

const pictureLoaded = () => {
    const img = document.querySelector('#raravoz-view img');
    return !!img && img.complete && img.naturalWidth > 0;
};

// What must never be in the page: a script but ours, an event handler attribute, an element
// made from a name or a caption.
const intruders = () => {
    const found = [];
    if (document.scripts.length !== 1) found.push(`${document.scripts.length} scripts`);
    for (const e of document.querySelectorAll('*')) {
        for (const a of e.attributes) {
            if (a.name.startsWith('on')) found.push(`${e.tagName} ${a.name}`);
        }
    }
    if (document.querySelector('img[src="x"]')) found.push('an IMG of src x');
    return found;
};

// Waits until every picture shown is decoded and a frame has been drawn since.
const painted = async () => {
    await Promise.all([...document.images].filter((img) => img.complete && img.naturalWidth > 0)
                          .map((img) => img.decode().catch(() => {})));
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
};

const hashOf = (link) => new URL('#' + link.attribute, 'file:///x').hash;

async function checkShown(tab, link, colour, label) {
    if (!(await tab.waitFor(10000, pictureLoaded))) fail(`${label}: the picture did not load`);
    const state = await tab.evaluate(viewState);
    if (!state.open || !state.modal) fail(`${label}: the view is not an open modal dialog`);
    if (state.src !== link.href) fail(`${label}: shows ${state.src}, not ${link.href}`);
    if (state.alt !== link.alt)
        fail(`${label}: named ${JSON.stringify(state.alt)}, not ${JSON.stringify(link.alt)}`);
    if (state.hash !== hashOf(link)) fail(`${label}: the address names ${state.hash}`);
    if (!state.focusInside) fail(`${label}: the focus is not in the view`);
    const r = state.rect;
    if (!r || r.left < -0.5 || r.top < -0.5 || r.left + r.width > WINDOW.width + 0.5 ||
        r.top + r.height > WINDOW.height + 0.5 || r.width > state.naturalWidth + 0.5) {
        fail(`${label}: not fitted: ${JSON.stringify(r)}, natural width ${state.naturalWidth}`);
    }
    // The backdrop covers the page to every corner, and the picture is drawn in its colour.
    const before = failures.length;
    await tab.evaluate(painted);
    const png = await tab.screenshot();
    const shot = readPng(png);
    for (const [x, y] of [[3, 3], [3, WINDOW.height - 4], [WINDOW.width - 4, WINDOW.height - 4]]) {
        const pixel = shot.at(x, y);
        if (!near(pixel, 0x000000))
            fail(`${label}: ${hex(pixel)} at ${x},${y}, not the black backdrop`);
    }
    if (colour !== undefined && r) {
        for (const [x, y] of insidePoints(r)) {
            const pixel = shot.at(x, y);
            if (!near(pixel, colour))
                fail(`${label}: ${hex(pixel)} at ${Math.round(x)},${Math.round(y)}, not ${
                    hex([colour >> 16, (colour >> 8) & 0xff, colour & 0xff])}`);
        }
    }
    if (failures.length > before) keepShot(png, label);
    return state;
}

async function checkPage(tab, dir) {
    const pageUrl = fileUrlFromBytes(join(dir, '/raravoz.htm'));
    const folderUrl = fileUrlFromBytes(join(dir, '/'));
    await tab.navigate(pageUrl);
    await tab.waitFor(10000, () => [...document.images].every((img) => img.complete));

    const policy = await tab.evaluate(() => {
        const meta = document.querySelector('meta[http-equiv="Content-Security-Policy"]');
        return meta ? meta.getAttribute('content') : '';
    });
    if (!/script-src 'sha256-[A-Za-z0-9+/]{43}='/.test(policy) || /unsafe/.test(policy))
        fail(`policy ${JSON.stringify(policy)}`);
    const list = await tab.evaluate(links);
    const made = new Map(PICTURES_MADE.map((p) => [shownText(p.name), p]));
    const colourOf = new Map(PICTURES_MADE.map((p) => [shownText(p.name), p.rgb]));
    if (list.map((l) => l.alt).sort().join('|') !== [...made.keys()].sort().join('|'))
        fail(`the page names ${JSON.stringify(list.map((l) => l.alt))}`);

    // The page: every thumbnail loaded and drawn in its picture's colour.
    const before = failures.length;
    await tab.evaluate(painted);
    let png = await tab.screenshot();
    let shot = readPng(png);
    for (const link of list) {
        if (!link.thumbnail.complete || link.thumbnail.naturalWidth === 0)
            fail(`the thumbnail of ${link.alt} did not load`);
        if (link.caption !== (made.get(link.alt)?.caption ?? ''))
            fail(`${link.alt} has the caption ${JSON.stringify(link.caption)}`);
        const colour = colourOf.get(link.alt);
        if (colour === undefined) continue;
        const [x, y] = insidePoints(link.rect)[0];
        if (x >= WINDOW.width || y >= WINDOW.height) {
            fail(`the thumbnail of ${link.alt} is outside the window at ${x},${y}`);
        } else if (!near(shot.at(x, y), colour)) {
            fail(`the thumbnail of ${link.alt} shows ${hex(shot.at(x, y))}`);
        }
    }
    if (failures.length > before) keepShot(png, 'the page');

    // An inline script without the policy's hash is refused.
    expectRefusal = true;
    await tab.evaluate(async () => {
        const s = document.createElement('script');
        s.id = 'refused';
        s.textContent = 'window.notAllowed = 1';
        document.head.appendChild(s);
        await new Promise((resolve) => setTimeout(resolve, 200));
    });
    expectRefusal = false;
    if (await tab.evaluate(() => window.notAllowed === 1)) fail('an unlisted script ran');
    const refused = await tab.evaluate(() => window.violations.splice(0));
    if (!refused.some((v) => v.startsWith('script-src')))
        fail(`no violation reported for the unlisted script: ${refused}`);
    await tab.evaluate(() => document.getElementById('refused').remove());

    // A #name address, loaded afresh, opens its picture; the keys step on from it.
    await tab.navigate('about:blank');
    await tab.navigate(pageUrl + hashOf(list[1]));
    await checkShown(tab, list[1], colourOf.get(list[1].alt), '#name');
    for (let i = 2; i < list.length; i++) {
        await tab.press('ArrowRight');
        const state =
            await checkShown(tab, list[i], colourOf.get(list[i].alt), `ArrowRight to ${i + 1}`);
        const picture = made.get(list[i].alt);
        if (picture?.caption && state.caption.join('|') !== [list[i].alt, picture.caption].join('|'))
            fail(`the view's caption is ${JSON.stringify(state.caption)}`);
    }
    await tab.press('Home');
    await checkShown(tab, list[0], colourOf.get(list[0].alt), 'Home');
    // Tab never takes the focus to the page behind the view (Firefox lets it go to its own
    // window, where nothing in the document has it), and comes back into the view.
    const focus = () => {
        const view = document.getElementById('raravoz-view');
        const at = document.activeElement;
        if (view.contains(at)) return 'view';
        return !at || at === document.body ? 'none' : `${at.tagName} ${at.getAttribute('href')}`;
    };
    const seen = [];
    for (let i = 0; i < 8 && !(seen.length >= 4 && seen[seen.length - 1] === 'view'); i++) {
        await tab.press('Tab');
        seen.push(await tab.evaluate(focus));
    }
    if (seen.some((f) => f !== 'view' && f !== 'none') || seen[seen.length - 1] !== 'view')
        fail(`Tab in the view moved the focus to ${seen.join(', ')}`);
    await tab.press('Escape');
    let state = await tab.evaluate(viewState);
    if (state.open || state.hash !== '') fail(`Escape left the view open at ${state.hash}`);
    if (state.active !== list[1].attribute) fail(`Escape gave the focus to ${state.active}`);

    // A click opens the view; Back closes it and stays on the page.
    await tab.evaluate(() => (window.stayed = true));
    const target = list[list.length - 1];
    const [x, y] = insidePoints(target.rect)[0];
    await tab.click(x, y);
    await checkShown(tab, target, colourOf.get(target.alt), 'a click');
    await tab.traverseHistory(-1);
    await tab.waitFor(2000, () => !document.getElementById('raravoz-view')?.open);
    state = await tab.evaluate(viewState);
    if (state.open || state.url !== pageUrl)
        fail(`Back left ${state.url}, the view open: ${state.open}`);
    if (!(await tab.evaluate(() => window.stayed === true))) fail('Back left the page');
    await tab.evaluate(painted);
    png = await tab.screenshot();
    if (near(readPng(png).at(3, WINDOW.height - 4), 0x000000)) {
        fail('the backdrop is still drawn after Back');
        keepShot(png, 'after Back');
    }

    const strangers = await tab.evaluate(intruders);
    if (strangers.length) fail(`in the page: ${strangers.join(', ')}`);
    const outside =
        (await tab.evaluate(() => performance.getEntriesByType('resource').map((e) => e.name)))
            .filter((url) => !url.startsWith(folderUrl));
    if (outside.length) fail(`requests outside the page's files: ${outside}`);
    const violations = await tab.evaluate(() => window.violations);
    if (violations.length) fail(`policy violations: ${violations}`);
}

// A window of a phone's width: no sideways scroll, at least two thumbnails a row.
async function checkPhone(tab, dir) {
    await tab.setViewport(360, 740);
    await tab.navigate(fileUrlFromBytes(join(dir, '/raravoz.htm')));
    const seen = await tab.evaluate(() => {
        const tops = [...document.querySelectorAll('td img')].map(
            (img) => Math.round(img.closest('td').getBoundingClientRect().top));
        return {
            scrollWidth: document.documentElement.scrollWidth,
            width: innerWidth,
            firstRow: tops.filter((t) => t === tops[0]).length,
        };
    });
    if (seen.width !== 360 || seen.scrollWidth > seen.width)
        fail(`a phone's width: scrolls sideways (${seen.scrollWidth} wide in ${seen.width})`);
    if (seen.firstRow < 2) fail(`a phone's width: ${seen.firstRow} thumbnail(s) in the first row`);
}

async function main() {
    const [indexPath, scratch] = process.argv.slice(2);
    if (!indexPath || !scratch) {
        console.error('usage: node viewer_in_firefox.mjs RARAVOZ_INDEX SCRATCH_FOLDER');
        process.exit(2);
    }
    const firefoxPath = findFirefox();
    if (!firefoxPath) missing('no Firefox found (set FIREFOX or put firefox-esr on PATH)');
    if (!fs.existsSync(path.join(HERE, 'node_modules', 'ws', 'package.json')))
        missing(`the ws package is not installed (run npm ci in ${HERE})`);
    if (spawnSync('exiftool', ['-ver']).status !== 0) missing('exiftool is not installed');
    const {WebSocket} = await import('ws');

    fs.rmSync(scratch, {recursive: true, force: true});
    const root = path.resolve(scratch);
    shotFolder = path.join(root, 'screenshots');
    const dir = join(root, '/', b('firefox #1 %41 & "q" <b> é '), Buffer.from([0xfe]));
    makeFolder(dir);
    const thumbs = runWithByteArgs(indexPath, ['-t', '--lazy', '--viewer', '--captions', dir]);
    if (lacksThumbnails(thumbs)) {
        const plain = runWithByteArgs(indexPath, ['--viewer', '--captions', '-s', '120x160', dir]);
        if (plain.status !== 0) fail(`raravoz-index --viewer: ${plain.stderr}`);
    } else if (thumbs.status !== 0) {
        fail(`raravoz-index -t: ${thumbs.stderr}`);
    }

    const firefox = await launchFirefox(
        firefoxPath, WebSocket, path.join(root, 'firefox'), (method, params) => {
            if (method === 'browsingContext.userPromptOpened') {
                fail(`a ${params.type} dialog opened: ${params.message}`);
            } else if (
                method === 'log.entryAdded' &&
                (params.type === 'javascript' || params.level === 'error')) {
                if (!(expectRefusal &&
                      /Content-Security-Policy|Content Security Policy/i.test(params.text)))
                    fail(`${params.type} ${params.level}: ${params.text}`);
            }
        });
    try {
        await firefox.preload(() => {
            window.violations = [];
            document.addEventListener(
                'securitypolicyviolation',
                (e) => window.violations.push(`${e.violatedDirective} ${e.blockedURI}`));
        });
        await firefox.tab.setViewport(WINDOW.width, WINDOW.height);
        await checkPage(firefox.tab, dir);
        await checkPhone(firefox.tab, dir);
    } finally {
        await firefox.close();
    }
    finish(
        failures, scratch, 'folder',
        `ok: the view over ${PICTURES_MADE.length} hostile names in ${firefox.version}`);
}

main().catch((error) => {
    for (const f of failures) console.error(`FAIL: ${f}`);
    console.error(`FAIL: ${error.stack || error}`);
    process.exit(1);
});
