// What the browser tests share: finding Chromium and Firefox, how a missing browser ends a
// test, and how a test ends.

import fs from 'node:fs';
import path from 'node:path';

// The exit status of a skipped test, as CTest's SKIP_RETURN_CODE expects it.
export const SKIP = 77;
export const onCi = !!process.env.CI && !['0', 'false'].includes(process.env.CI.toLowerCase());

// The program named by the environment variable, or the first of the names on PATH; undefined
// when there is none.
function findProgram(variable, names) {
    if (process.env[variable])
        return fs.existsSync(process.env[variable]) ? process.env[variable] : undefined;
    for (const dir of (process.env.PATH || '').split(path.delimiter)) {
        for (const name of names) {
            const candidate = path.join(dir, name);
            try {
                fs.accessSync(candidate, fs.constants.X_OK);
                return candidate;
            } catch {
            }
        }
    }
    return undefined;
}

// Chromium named by CHROMIUM, or the first on PATH; undefined when there is none.
export const findChromium = () => findProgram('CHROMIUM', ['chromium', 'chromium-browser']);

// Firefox named by FIREFOX, or the first on PATH (Debian's ESR first); undefined when there is
// none.
export const findFirefox = () => findProgram('FIREFOX', ['firefox-esr', 'firefox']);

// Ends the test for want of what: a skip, or a failure under CI, where the browser must be.
export function missing(what) {
    if (onCi) {
        console.error(`FAIL: ${what} (a missing browser is a failure under CI)`);
        process.exit(1);
    }
    console.error(`SKIP: ${what}`);
    process.exit(SKIP);
}

// Chromium's path and playwright-core's chromium, or the end of the test for want of either.
export async function loadBrowser(here) {
    const chromiumPath = findChromium();
    if (!chromiumPath) missing('no Chromium found (set CHROMIUM or put chromium on PATH)');
    if (!fs.existsSync(path.join(here, 'node_modules', 'playwright-core', 'package.json'))) {
        missing(`playwright-core is not installed (run npm ci in ${here})`);
    }
    const {chromium} = await import('playwright-core');
    return {chromium, chromiumPath};
}

// Whether raravoz-index refused its thumbnail option: a build without thumbnails does not know it.
export function lacksThumbnails(result) {
    return result.status === 2 && /not expected: (-t|--thumbnails)\b/.test(String(result.stderr));
}

// Ends a test: every failure on standard error and exit status 1, the scratch folder (what)
// kept for a look; or the scratch folder removed and the ok line.
export function finish(failures, scratch, what, ok) {
    if (failures.length) {
        for (const f of failures) console.error(`FAIL: ${f}`);
        console.error(`${failures.length} check(s) failed; the ${what} is kept in ${scratch}`);
        process.exit(1);
    }
    fs.rmSync(scratch, {recursive: true, force: true});
    console.log(ok);
}
