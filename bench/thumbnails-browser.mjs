// Opens pages in headless Chromium and prints, for each, the bytes fetched over the network and
// the time from the start of navigation to the load event, as one JSON line.
//
// Usage: node thumbnails-browser.mjs URL...   (playwright-core from tests/browser/node_modules)

import {createRequire} from 'node:module';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(HERE, '..', 'tests', 'browser', 'package.json'));
const {chromium} = require('playwright-core');

const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: ['--disable-gpu', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
    timeout: 60000,
});
try {
    for (const url of process.argv.slice(2)) {
        // A fresh context for each page: nothing comes from the cache.
        const context = await browser.newContext({viewport: {width: 1280, height: 720}});
        const page = await context.newPage();
        const cdp = await context.newCDPSession(page);
        await cdp.send('Network.enable');
        await cdp.send('Network.setCacheDisabled', {cacheDisabled: true});
        let bytes = 0, requests = 0, failed = 0;
        cdp.on('Network.loadingFinished', (e) => {
            bytes += e.encodedDataLength;
            requests++;
        });
        cdp.on('Network.loadingFailed', () => failed++);
        await page.goto(url, {waitUntil: 'load', timeout: 600000});
        const loadMs = await page.evaluate(
            () => performance.getEntriesByType('navigation')[0].loadEventStart);
        const images = await page.evaluate(() => document.images.length);
        console.log(JSON.stringify({url, bytes, requests, failed, images, loadMs}));
        await context.close();
    }
} finally {
    await browser.close();
}
