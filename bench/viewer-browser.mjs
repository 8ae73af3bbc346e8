// Loads two pages in headless Chromium in turn, ROUNDS times each, and prints the median time
// from the start of navigation to the load event of each and their ratio, as one JSON line.
//
// Usage: node viewer-browser.mjs ROUNDS URL_WITHOUT URL_WITH
//        (playwright-core from tests/browser/node_modules)

import {createRequire} from 'node:module';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(HERE, '..', 'tests', 'browser', 'package.json'));
const {chromium} = require('playwright-core');

const [rounds, ...urls] = process.argv.slice(2);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: ['--disable-gpu', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
    timeout: 60000,
});
const times = urls.map(() => []);
try {
    for (let round = 0; round < Number(rounds); round++) {
        for (const [i, url] of urls.entries()) {
            const context = await browser.newContext({viewport: {width: 1280, height: 720}});
            const page = await context.newPage();
            await page.goto(url, {waitUntil: 'load', timeout: 600000});
            times[i].push(await page.evaluate(
                () => performance.getEntriesByType('navigation')[0].loadEventStart));
            await context.close();
        }
    }
} finally {
    await browser.close();
}
const medians = times.map(median);
console.log(JSON.stringify({rounds: Number(rounds), without: medians[0], with: medians[1],
                            ratio: medians[1] / medians[0], all: times}));
