// The larger view of raravoz-index --viewer in headless Chromium, on a folder of hostile names:
// every picture stepped through with the keys, loaded and fitted; Home and End; Escape and
// Back close; a #name address opens its picture; a swipe on a touch screen; the policy present
// and honoured; axe on the page and the open view; a phone's width. Then --captions and
// --order date on pictures whose metadata exiftool sets here, hostile and damaged ones too.
//
// Usage: node viewer_in_browser.mjs RARAVOZ_INDEX SCRATCH_FOLDER
// Exit 0 when every check holds, 1 on a failure, 2 on a usage error, 77 (skipped) when Chromium,
// playwright-core or exiftool is missing and CI is not set.

import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

import {finish, lacksThumbnails, loadBrowser, missing} from './browser_support.mjs';
import {b, fileUrlFromBytes, join, runWithByteArgs, shownText} from './bytes.mjs';
import {makeBmp, pictureKind, PICTURES} from './pictures.mjs';
import {viewState} from './viewer_state.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));

const NAMES = [
    'a plain.gif',
    ' leading space.gif',
    'hash#frag.jpg',
    'percent%41.gif',
    'x" onerror="alert(1).gif',
    '<img src=x onerror=alert(1)>.bmp',
    'javascript:alert(1).gif',
    'query?x=1.jpeg',
    'café 日本 😀.gif',
    'line\nbreak.jpg',
].map(b);
const INVALID = join('bad', Buffer.from([0xff]), '.gif');
const WIDE = b('wide picture.bmp');  // larger than the window: shown fitted
const WIDE_SIZE = {width: 1600, height: 900};

const failures = [];
const fail = (what) => failures.push(what);

function makeFolder(dir) {
    fs.mkdirSync(dir, {recursive: true});
    const names = [...NAMES, INVALID];
    for (const name of names) fs.writeFileSync(join(dir, '/', name), PICTURES[pictureKind(name)].bytes);
    fs.writeFileSync(join(dir, '/', WIDE), makeBmp(WIDE_SIZE.width, WIDE_SIZE.height));
    return names.length + 1;
}

function run(indexPath, args) {
    const result = runWithByteArgs(indexPath, args);
    if (result.error || result.status !== 0)
        fail(`raravoz-index ${args.join(' ')}: exit ${result.status} ${result.stderr}`);
    return result;
}

// A page's bytes: 7-bit ASCII with CR LF line ends.
function checkBytes(file, label) {
    const page = fs.readFileSync(file);
    if (page.some((byte) => byte >= 0x80)) fail(`${label}: the page is not 7-bit ASCII`);
    for (let i = 0; i < page.length; i++) {
        if ((page[i] === 0x0a) !== (i > 0 && page[i - 1] === 0x0d && page[i] === 0x0a) ||
            (page[i] === 0x0d && page[i + 1] !== 0x0a)) {
            fail(`${label}: a line end at ${i} is not CR LF`);
            break;
        }
    }
}

// Watches a page for what must never happen: a dialog, a script error, a request for anything
// but the page's own files, a policy violation.
function watch(page, label, folderUrl) {
    page.on('dialog', async (dialog) => {
        fail(`${label}: a ${dialog.type()} dialog opened`);
        await dialog.dismiss().catch(() => {});
    });
    page.on('pageerror', (error) => fail(`${label}: page error ${error.message}`));
    page.on('request', (request) => {
        if (!request.url().startsWith(folderUrl))
            fail(`${label}: a request outside the page's files: ${request.url()}`);
    });
    page.on('console', (message) => {
        // The test's own unlisted script is meant to be refused.
        if (message.type() === 'error' && !message.text().includes('window.notAllowed') &&
            !(page.expectRefusal && /Content Security Policy/.test(message.text()))) {
            fail(`${label}: console error ${message.text()}`);
        }
    });
}

const links = () => [...document.querySelectorAll('table a')].map((a) => ({
    href: a.href,
    attribute: a.getAttribute('href'),
    alt: a.querySelector('img').getAttribute('alt'),
}));

async function waitLoaded(page) {
    await page.waitForFunction(() => {
        const img = document.querySelector('#raravoz-view img');
        return img && img.complete && img.naturalWidth > 0;
    }, null, {timeout: 10000}).catch(() => {});
}

function checkShown(state, link, label) {
    if (!state.open || !state.modal) fail(`${label}: the view is not an open modal dialog`);
    if (state.src !== link.href) fail(`${label}: shows ${state.src}, not ${link.href}`);
    if (state.label !== link.alt || state.alt !== link.alt)
        fail(`${label}: named ${JSON.stringify(state.label)}, not ${JSON.stringify(link.alt)}`);
    if (!state.complete || state.naturalWidth === 0) fail(`${label}: the picture did not load`);
    const r = state.rect;
    if (!r || r.left < -0.5 || r.top < -0.5 || r.right > state.windowWidth + 0.5 ||
        r.bottom > state.windowHeight + 0.5 || r.width > state.naturalWidth + 0.5) {
        fail(`${label}: not fitted: ${JSON.stringify(r)} in ${state.windowWidth}x${
            state.windowHeight}, natural width ${state.naturalWidth}`);
    }
    if (state.hash !== new URL('#' + link.attribute, 'file:///x').hash)
        fail(`${label}: the address names ${state.hash}`);
    if (!state.focusInside) fail(`${label}: the focus left the view`);
}

async function runAxe(page, label) {
    const source = fs.readFileSync(path.join(HERE, 'node_modules', 'axe-core', 'axe.min.js'), 'utf8');
    await page.evaluate(source);
    const violations = await page.evaluate(async () => (await axe.run(document)).violations.map(
        (v) => ({id: v.id, impact: v.impact, nodes: v.nodes.length})));
    for (const v of violations) {
        if (v.impact === 'serious' || v.impact === 'critical')
            fail(`${label}: axe ${v.impact} ${v.id} on ${v.nodes} element(s)`);
    }
}

async function checkViewer(browser, dir, count) {
    const pageUrl = fileUrlFromBytes(join(dir, '/raravoz.htm'));
    const folderUrl = fileUrlFromBytes(join(dir, '/'));
    const context = await browser.newContext({viewport: {width: 800, height: 600}});
    const page = await context.newPage();
    watch(page, 'viewer', folderUrl);
    const violations = [];
    await page.exposeFunction('reportViolation', (what) => violations.push(what));
    await page.addInitScript(() => document.addEventListener('securitypolicyviolation',
        (e) => window.reportViolation(`${e.violatedDirective} ${e.blockedURI}`)));
    await page.goto(pageUrl, {waitUntil: 'load'});

    const policy = await page.evaluate(() => document.querySelector(
        'meta[http-equiv="Content-Security-Policy"]')?.getAttribute('content') ?? '');
    if (!/script-src 'sha256-[A-Za-z0-9+/]{43}='/.test(policy) || /unsafe/.test(policy))
        fail(`viewer: policy ${JSON.stringify(policy)}`);
    // An inline script without the hash is refused: the policy is honoured.
    page.expectRefusal = true;
    await page.evaluate(() => {
        const s = document.createElement('script');
        s.textContent = 'window.notAllowed = 1';
        document.head.appendChild(s);
    });
    await page.waitForTimeout(100);
    page.expectRefusal = false;
    if (await page.evaluate(() => window.notAllowed === 1)) fail('viewer: an unlisted script ran');
    if (!violations.some((v) => v.startsWith('script-src')))
        fail(`viewer: no violation reported for the unlisted script: ${violations}`);
    violations.length = 0;
    if ((await page.evaluate(() => document.documentElement.lang)) !== 'en')
        fail('viewer: the page says no language');

    const list = await page.evaluate(links);
    if (list.length !== count) fail(`viewer: ${list.length} links, ${count} pictures`);
    await runAxe(page, 'viewer: the page');

    // Open the first, then step through every picture with the right arrow.
    await page.click('table a >> nth=0');
    await waitLoaded(page);
    let state = await page.evaluate(viewState);
    if (state.buttons.join() !== 'Close,Previous picture,Next picture')
        fail(`viewer: buttons ${state.buttons}`);
    checkShown(state, list[0], 'viewer: picture 1');
    await runAxe(page, 'viewer: the open view');
    for (let i = 1; i < list.length; i++) {
        await page.keyboard.press('ArrowRight');
        await waitLoaded(page);
        checkShown(await page.evaluate(viewState), list[i], `viewer: picture ${i + 1}`);
    }
    const wide = list.findIndex((l) => l.alt === shownText(WIDE));
    await page.keyboard.press('Home');
    await waitLoaded(page);
    checkShown(await page.evaluate(viewState), list[0], 'viewer: Home');
    await page.keyboard.press('End');
    await waitLoaded(page);
    checkShown(await page.evaluate(viewState), list[list.length - 1], 'viewer: End');
    // Tab stays inside the modal view.
    for (let i = 0; i < 4; i++) await page.keyboard.press('Tab');
    if (!(await page.evaluate(viewState)).focusInside) fail('viewer: Tab left the view');
    await page.keyboard.press('Escape');
    state = await page.evaluate(viewState);
    if (state.open || state.hash !== '') fail(`viewer: Escape left ${JSON.stringify(state)}`);
    if (state.active !== list[0].attribute) fail(`viewer: the focus went to ${state.active}`);

    // Back closes the view and stays on the page.
    await page.click(`table a >> nth=${wide}`);
    await waitLoaded(page);
    state = await page.evaluate(viewState);
    checkShown(state, list[wide], 'viewer: the wide picture');
    if (state.rect.width >= WIDE_SIZE.width) fail('viewer: the wide picture is not made smaller');
    await page.goBack();
    await page.waitForTimeout(200);
    state = await page.evaluate(viewState);
    if (state.open || page.url() !== pageUrl) fail(`viewer: Back left ${page.url()} open ${state.open}`);
    if (await page.evaluate(() => performance.getEntriesByType('navigation').length !== 1))
        fail('viewer: Back reloaded the page');
    await page.close();

    // A #name address opens that picture; Back then closes it.
    for (const index of [2, 5, list.length - 2]) {
        const direct = await context.newPage();
        watch(direct, `viewer: #name ${index + 1}`, folderUrl);
        await direct.goto(pageUrl + new URL('#' + list[index].attribute, 'file:///x').hash);
        await waitLoaded(direct);
        checkShown(await direct.evaluate(viewState), list[index], `viewer: #name ${index + 1}`);
        await direct.goBack();
        await direct.waitForTimeout(200);
        if ((await direct.evaluate(viewState)).open) fail(`viewer: Back after #name left it open`);
        await direct.close();
    }
    await context.close();

    // A swipe on a touch screen goes to the next picture, and back.
    const touch = await browser.newContext(
        {viewport: {width: 400, height: 700}, hasTouch: true, isMobile: true});
    const phone = await touch.newPage();
    watch(phone, 'swipe', folderUrl);
    await phone.goto(pageUrl);
    await phone.tap('table a >> nth=0');
    await waitLoaded(phone);
    const cdp = await touch.newCDPSession(phone);
    const swipe = async (from, to) => {
        const point = (x) => [{x, y: 350}];
        await cdp.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: point(from)});
        for (let k = 1; k <= 5; k++) {
            await cdp.send('Input.dispatchTouchEvent',
                           {type: 'touchMove', touchPoints: point(from + ((to - from) * k) / 5)});
        }
        await cdp.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
        await waitLoaded(phone);
    };
    await swipe(300, 100);
    checkShown(await phone.evaluate(viewState), list[1], 'swipe left');
    await swipe(100, 300);
    checkShown(await phone.evaluate(viewState), list[0], 'swipe right');
    await touch.close();
    if (violations.length) fail(`viewer: policy violations ${violations}`);
}

// A 360-pixel phone: no sideways scroll, at least two thumbnails a row.
async function checkPhone(browser, dir, label) {
    const context = await browser.newContext(
        {viewport: {width: 360, height: 740}, isMobile: true, hasTouch: true, deviceScaleFactor: 2});
    const page = await context.newPage();
    watch(page, label, fileUrlFromBytes(join(dir, '/')));
    await page.goto(fileUrlFromBytes(join(dir, '/raravoz.htm')), {waitUntil: 'load'});
    const seen = await page.evaluate(() => {
        const cells = [...document.querySelectorAll('td')].filter((td) => td.querySelector('img'));
        const tops = cells.map((td) => Math.round(td.getBoundingClientRect().top));
        return {
            scrollWidth: document.documentElement.scrollWidth,
            width: innerWidth,
            firstRow: tops.filter((t) => t === tops[0]).length,
        };
    });
    if (seen.width !== 360 || seen.scrollWidth > seen.width)
        fail(`${label}: scrolls sideways (${seen.scrollWidth} wide in ${seen.width})`);
    if (seen.firstRow < 2) fail(`${label}: ${seen.firstRow} thumbnail(s) in the first row`);
    await context.close();
}

// --captions and --order date on pictures whose metadata exiftool sets now.
async function checkCaptions(browser, indexPath, dir) {
    fs.mkdirSync(dir, {recursive: true});
    const hostile = '  <img src=x onerror=alert(1)> & "quoted" \u00e9t\u00e9 </SPAN><script>x()</script>  ';
    const long = 'long '.repeat(60);
    const pictures = [
        // name, exiftool arguments, caption shown (date, text), order rank
        {name: 'a newest.jpg', args: ['-DateTimeOriginal=2024:07:01 12:30:45',
                                      `-ImageDescription=${hostile}`], date: '2024-07-01 12:30',
         text: hostile.trim(), rank: 3},
        {name: 'b oldest.jpg', args: ['-DateTimeOriginal=2019:01:02 03:04:05',
                                      '-XMP-dc:Description=From XMP & co'], date: '2019-01-02 03:04',
         text: 'From XMP & co', rank: 0},
        {name: 'c iptc.jpg', args: ['-DateTimeOriginal=2021:05:06 07:08:09',
                                    `-IPTC:Caption-Abstract=${long}`], date: '2021-05-06 07:08',
         text: long.slice(0, 200).trim(), rank: 2},
        {name: 'd no metadata.jpg', args: [], date: '', text: '', mtime: '2020-01-01T00:00:00Z', rank: 1},
        {name: 'e damaged.jpg', args: ['-DateTimeOriginal=2018:01:01 00:00:00', '-ImageDescription=hidden'],
         damage: true, date: '', text: '', mtime: '2030-01-01T00:00:00Z', rank: 4},
    ];
    for (const p of pictures) {
        const file = path.join(dir, p.name);
        fs.writeFileSync(file, PICTURES.jpeg.bytes);
        if (p.args.length) {
            const r = spawnSync('exiftool', ['-q', '-overwrite_original', '-charset', 'iptc=UTF8',
                                             ...p.args, file], {encoding: 'utf8'});
            if (r.status !== 0) fail(`exiftool ${p.name}: ${r.stderr}`);
        }
        if (p.damage) {
            // The EXIF directory's offset pointed far past the segment.
            const bytes = fs.readFileSync(file);
            const tiff = bytes.indexOf('Exif\0\0', 0, 'latin1') + 6;
            const little = bytes.toString('latin1', tiff, tiff + 2) === 'II';
            little ? bytes.writeUInt32LE(0x7fffff00, tiff + 4) : bytes.writeUInt32BE(0x7fffff00, tiff + 4);
            fs.writeFileSync(file, bytes);
        }
        const mtime = new Date(p.mtime ?? '2025-01-01T00:00:00Z');
        fs.utimesSync(file, mtime, mtime);
    }
    run(indexPath, ['--captions', '--order', 'date', '--viewer', '-n', '--title', 'Holidays', dir]);
    checkBytes(path.join(dir, 'raravoz.htm'), 'captions');
    const context = await browser.newContext();
    const page = await context.newPage();
    watch(page, 'captions', fileUrlFromBytes(b(dir + '/')));
    await page.goto(fileUrlFromBytes(b(path.join(dir, 'raravoz.htm'))), {waitUntil: 'load'});
    const cells = await page.evaluate(() => [...document.querySelectorAll('td')]
        .filter((td) => td.querySelector('img')).map((td) => ({
            name: td.querySelector('img').alt,
            linkText: td.querySelector('a').textContent,
            date: td.querySelector('span.date')?.textContent ?? '',
            text: td.querySelector('span.text')?.textContent ?? '',
            tags: [...td.querySelectorAll('*')].map((e) => e.tagName).join(),
        })));
    const title = await page.evaluate(() => document.querySelector('title').textContent);
    if (title !== ' Imagelist for Holidays ') fail(`captions: title ${JSON.stringify(title)}`);
    const expected = [...pictures].sort((x, y) => x.rank - y.rank);
    if (cells.map((c) => c.name).join('|') !== expected.map((p) => p.name).join('|'))
        fail(`captions: order ${cells.map((c) => c.name).join('|')}`);
    for (const [i, p] of expected.entries()) {
        const c = cells[i];
        if (!c) continue;
        if (c.date !== p.date || c.text !== p.text) {
            fail(`captions: ${p.name} shows ${JSON.stringify([c.date, c.text])}, not ${
                JSON.stringify([p.date, p.text])}`);
        }
        if (c.linkText !== ' ' + p.name) fail(`captions: ${p.name}: the name is not above the caption`);
        if (!/^A,IMG,BR(,BR,SPAN)*$/.test(c.tags)) fail(`captions: ${p.name} holds ${c.tags}`);
    }
    // The view shows the caption too.
    await page.click('table a >> nth=3');
    await waitLoaded(page);
    const state = await page.evaluate(viewState);
    if (state.caption.join('|') !== [expected[3].name, expected[3].date, expected[3].text].join('|'))
        fail(`captions: the view shows ${JSON.stringify(state.caption)}`);
    await context.close();
}

async function main() {
    const [indexPath, scratch] = process.argv.slice(2);
    if (!indexPath || !scratch) {
        console.error('usage: node viewer_in_browser.mjs RARAVOZ_INDEX SCRATCH_FOLDER');
        process.exit(2);
    }
    const {chromium, chromiumPath} = await loadBrowser(HERE);
    if (!fs.existsSync(path.join(HERE, 'node_modules', 'axe-core', 'axe.min.js')))
        missing(`axe-core is not installed (run npm ci in ${HERE})`);
    if (spawnSync('exiftool', ['-ver']).status !== 0) missing('exiftool is not installed');
    fs.rmSync(scratch, {recursive: true, force: true});
    const dir = join(path.resolve(scratch), '/', b('viewer #1 %41 & "q" <b> é '), Buffer.from([0xfe]));
    const count = makeFolder(dir);

    const browser = await chromium.launch({
        executablePath: chromiumPath,
        args: ['--disable-gpu', '--no-first-run', '--disable-background-networking',
               '--disable-component-update', '--disable-sync'],
        timeout: 60000,
    });
    try {
        run(indexPath, ['--viewer', '-c', '3', '-n', '-p', '*.gif;*.jpg;*.jpeg;*.bmp', dir]);
        checkBytes(join(dir, '/raravoz.htm'), 'viewer');
        await checkViewer(browser, dir, count);
        const thumbs = runWithByteArgs(indexPath, ['-t', '--lazy', '--viewer', dir]);
        if (lacksThumbnails(thumbs)) {
            run(indexPath, ['--viewer', '-s', '120x160', dir]);
        } else if (thumbs.status !== 0) {
            fail(`raravoz-index -t: ${thumbs.stderr}`);
        }
        await checkPhone(browser, dir, 'phone');
        await checkCaptions(browser, indexPath, path.join(path.resolve(scratch), 'captions'));
    } finally {
        await browser.close();
    }
    finish(failures, scratch, 'folder',
           `ok: the view over ${count} hostile names, a phone and captions in ${chromiumPath}`);
}

main().catch((error) => {
    console.error(`FAIL: ${error.stack || error}`);
    process.exit(1);
});
