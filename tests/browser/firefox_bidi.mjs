// Drives a stock Firefox headless through its own WebDriver BiDi server: a fresh profile that
// sends nothing off this machine, one tab, and what a test does with it (scripts, keys, clicks,
// history, screenshots).

import {spawn} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

// Every request for anything but local files goes to a closed loopback port, and the services
// that would call home at start are off.
const PREFERENCES = {
    'network.proxy.type': 1,
    'network.proxy.http': '127.0.0.1',
    'network.proxy.http_port': 9,
    'network.proxy.ssl': '127.0.0.1',
    'network.proxy.ssl_port': 9,
    'network.proxy.socks': '',
    'network.proxy.failover_direct': false,
    'network.dns.disablePrefetch': true,
    'network.prefetch-next': false,
    'network.predictor.enabled': false,
    'network.http.speculative-parallel-limit': 0,
    'network.trr.mode': 5,
    'network.captive-portal-service.enabled': false,
    'network.connectivity-service.enabled': false,
    'captivedetect.canonicalURL': '',
    'app.update.disabledForTesting': true,
    'app.normandy.enabled': false,
    'browser.safebrowsing.malware.enabled': false,
    'browser.safebrowsing.phishing.enabled': false,
    'browser.safebrowsing.downloads.enabled': false,
    'browser.safebrowsing.blockedURIs.enabled': false,
    'browser.region.update.enabled': false,
    'browser.region.network.url': '',
    'browser.search.update': false,
    'datareporting.policy.dataSubmissionEnabled': false,
    'datareporting.healthreport.uploadEnabled': false,
    'toolkit.telemetry.enabled': false,
    'toolkit.telemetry.server': '',
    'services.settings.server': 'data:,#remote-settings-dummy/v1',
    'extensions.update.enabled': false,
    'extensions.getAddons.cache.enabled': false,
    'extensions.blocklist.enabled': false,
    'media.gmp-manager.updateEnabled': false,
    'dom.push.connection.enabled': false,
    'browser.shell.checkDefaultBrowser': false,
    'browser.startup.page': 0,
    'browser.startup.homepage': 'about:blank',
    'browser.startup.homepage_override.mstone': 'ignore',
    'browser.newtabpage.enabled': false,
    'browser.aboutwelcome.enabled': false,
    'browser.sessionstore.resume_from_crash': false,
    // One CSS pixel is one pixel of a screenshot.
    'layout.css.devPixelsPerPx': '1.0',
};

// WebDriver's key values.
export const KEYS = {
    ArrowLeft: '\uE012',
    ArrowRight: '\uE014',
    Home: '\uE011',
    End: '\uE010',
    Escape: '\uE00C',
    Tab: '\uE004',
};

const ANSWER_MS = 30000;

// One BiDi connection: commands answered by id, events handed to every listener.
class Connection {
    constructor(socket) {
        this.socket = socket;
        this.nextId = 1;
        this.pending = new Map();
        this.listeners = [];
        socket.on('message', (data) => this.receive(JSON.parse(String(data))));
        socket.on('close', () => {
            for (const {reject, timer} of this.pending.values()) {
                clearTimeout(timer);
                reject(new Error('Firefox closed the connection'));
            }
            this.pending.clear();
        });
    }

    send(method, params = {}) {
        const id = this.nextId++;
        return new Promise((resolve, reject) => {
            const timer = setTimeout(() => {
                this.pending.delete(id);
                reject(new Error(`${method}: no answer in ${ANSWER_MS / 1000} s`));
            }, ANSWER_MS);
            this.pending.set(id, {resolve, reject, timer, method});
            this.socket.send(JSON.stringify({id, method, params}));
        });
    }

    receive(message) {
        const waiting = this.pending.get(message.id);
        if (waiting) {
            this.pending.delete(message.id);
            clearTimeout(waiting.timer);
            if (message.type === 'error')
                waiting.reject(
                    new Error(`${waiting.method}: ${message.error}: ${message.message}`));
            else
                waiting.resolve(message.result);
        } else if (message.type === 'event') {
            for (const listener of this.listeners) listener(message.method, message.params);
        }
    }
}

// The top-level browsing context of the session.
class Tab {
    constructor(connection, context) {
        this.connection = connection;
        this.context = context;
    }

    navigate(url) {
        return this.connection.send(
            'browsingContext.navigate', {context: this.context, url, wait: 'complete'});
    }

    setViewport(width, height) {
        return this.connection.send(
            'browsingContext.setViewport', {context: this.context, viewport: {width, height}});
    }

    traverseHistory(delta) {
        return this.connection.send(
            'browsingContext.traverseHistory', {context: this.context, delta});
    }

    // Calls fn(...args) in the page (args and the result pass as JSON); a thrown error is thrown
    // here.
    async evaluate(fn, ...args) {
        const reply = await this.connection.send('script.callFunction', {
            functionDeclaration:
                `async (json) => JSON.stringify(await (${fn})(...JSON.parse(json)))`,
            arguments: [{type: 'string', value: JSON.stringify(args)}],
            target: {context: this.context},
            awaitPromise: true,
            resultOwnership: 'none',
        });
        if (reply.type === 'exception')
            throw new Error(`in the page: ${reply.exceptionDetails.text}`);
        return reply.result.type === 'string' ? JSON.parse(reply.result.value) : undefined;
    }

    // Waits until fn(...args) in the page is true; false when it is not within the time.
    async waitFor(ms, fn, ...args) {
        const end = Date.now() + ms;
        do {
            if (await this.evaluate(fn, ...args)) return true;
            await new Promise((resolve) => setTimeout(resolve, 50));
        } while (Date.now() < end);
        return false;
    }

    press(key) {
        return this.connection.send('input.performActions', {
            context: this.context,
            actions: [{
                type: 'key',
                id: 'keyboard',
                actions: [{type: 'keyDown', value: KEYS[key]}, {type: 'keyUp', value: KEYS[key]}]
            }],
        });
    }

    // A click of the main button at a point of the window.
    click(x, y) {
        return this.connection.send('input.performActions', {
            context: this.context,
            actions: [{
                type: 'pointer',
                id: 'mouse',
                parameters: {pointerType: 'mouse'},
                actions: [
                    {type: 'pointerMove', x: Math.round(x), y: Math.round(y)},
                    {type: 'pointerDown', button: 0}, {type: 'pointerUp', button: 0}
                ],
            }],
        });
    }

    // A PNG of what the window shows.
    async screenshot() {
        const {data} = await this.connection.send(
            'browsingContext.captureScreenshot', {context: this.context});
        return Buffer.from(data, 'base64');
    }
}

// Waits for Firefox to name its BiDi address on standard error.
function bidiAddress(child) {
    return new Promise((resolve, reject) => {
        let text = '';
        const timer = setTimeout(
            () => reject(new Error(`Firefox named no BiDi address in 60 s: ${text}`)), 60000);
        child.stderr.on('data', (chunk) => {
            text += chunk;
            const m = /WebDriver BiDi listening on (ws:\/\/\S+)/.exec(text);
            if (m) {
                clearTimeout(timer);
                resolve(m[1]);
            }
        });
        child.on('exit', (code, signal) => {
            clearTimeout(timer);
            reject(new Error(`Firefox ended (${signal || code}) before it listened: ${text}`));
        });
    });
}

// Starts Firefox headless on a new profile under folder, with a session whose events go to
// onEvent(method, params). Returns {tab, version, close}.
export async function launchFirefox(firefoxPath, WebSocket, folder, onEvent) {
    const profile = path.join(folder, 'profile');
    const home = path.join(folder, 'home');
    fs.mkdirSync(profile, {recursive: true});
    fs.mkdirSync(home, {recursive: true});
    const line = ([name, value]) => `user_pref(${JSON.stringify(name)}, ${JSON.stringify(value)});\n`;
    fs.writeFileSync(path.join(profile, 'user.js'), Object.entries(PREFERENCES).map(line).join(''));
    const child = spawn(
        firefoxPath,
        [
            '--headless', '--no-remote', '--profile', profile, '--remote-debugging-port=0',
            'about:blank'
        ],
        {
            env: {
                ...process.env,
                HOME: home,
                MOZ_CRASHREPORTER_DISABLE: '1',
                // A release build takes the settings server above only with this.
                MOZ_REMOTE_SETTINGS_DEVTOOLS: '1'
            },
            stdio: ['ignore', 'ignore', 'pipe'],
        });
    const exited = new Promise((resolve) => child.on('exit', resolve));
    const stop = async () => {
        if (child.exitCode === null && child.signalCode === null) {
            const timer = setTimeout(() => child.kill('SIGKILL'), 10000);
            await exited;
            clearTimeout(timer);
        }
    };
    let socket;
    try {
        const address = await bidiAddress(child);
        socket = new WebSocket(`${address}/session`);
        await new Promise((resolve, reject) => {
            socket.once('open', resolve);
            socket.once('error', reject);
        });
        const connection = new Connection(socket);
        connection.listeners.push(onEvent);
        const {capabilities} = await connection.send(
            'session.new',
            {capabilities: {alwaysMatch: {unhandledPromptBehavior: {default: 'dismiss'}}}});
        await connection.send(
            'session.subscribe', {events: ['log.entryAdded', 'browsingContext.userPromptOpened']});
        const {contexts} = await connection.send('browsingContext.getTree', {maxDepth: 0});
        return {
            tab: new Tab(connection, contexts[0].context),
            version: `${capabilities.browserName} ${capabilities.browserVersion}`,
            // A preload script for every page from now on.
            preload: (fn) =>
                connection.send('script.addPreloadScript', {functionDeclaration: String(fn)}),
            close: async () => {
                await connection.send('browser.close').catch(() => child.kill('SIGTERM'));
                socket.close();
                await stop();
            },
        };
    } catch (error) {
        socket?.close();
        child.kill('SIGTERM');
        await stop();
        throw error;
    }
}
