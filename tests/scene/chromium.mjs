// A small driver for Debian's headless Chromium over the DevTools protocol on a pipe
// (--remote-debugging-pipe: requests on fd 3, answers and events on fd 4, each message
// NUL-terminated). No network port is opened and no package is needed beyond Node.js.

import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// As on a machine without a GPU: WebGL through SwiftShader, and the page composited in software
// (compositing through software GL costs several cores at 60 frames a second; the application's
// web view turns it off in the same case). Background throttling is off so that frame rates
// measured in a headless window are the ones a visible window gets.
const FLAGS = [
  '--headless',
  '--no-first-run',
  '--no-default-browser-check',
  '--disable-extensions',
  '--disable-sync',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-background-timer-throttling',
  '--disable-renderer-backgrounding',
  '--disable-backgrounding-occluded-windows',
  '--hide-scrollbars',
  '--mute-audio',
  '--use-angle=swiftshader',
  '--enable-unsafe-swiftshader',
  '--disable-gpu-compositing',
  '--remote-debugging-pipe',
];

export class Browser {
  static async launch({ executable = 'chromium', width = 1280, height = 720, args = [] } = {}) {
    const profile = mkdtempSync(join(tmpdir(), 'ovix-chromium-'));
    const flags = [...FLAGS, `--user-data-dir=${profile}`, `--window-size=${width},${height}`, ...args];
    // Chromium refuses to run its sandbox as root; the pages it opens here are our own.
    if (process.getuid?.() === 0) flags.push('--no-sandbox');
    const child = spawn(executable, [...flags, 'about:blank'], {
      stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'],
      detached: true,
    });
    const browser = new Browser(child, profile);
    await browser.send('Browser.getVersion');
    return browser;
  }

  constructor(child, profile) {
    this.child = child;
    this.profile = profile;
    this.nextId = 1;
    this.waiting = new Map();
    this.sessions = new Map();
    this.stderr = '';
    this.exited = new Promise((resolve) => child.once('exit', resolve));
    child.stderr.on('data', (chunk) => {
      this.stderr = (this.stderr + chunk).slice(-20000);
    });
    let buffer = Buffer.alloc(0);
    child.stdio[4].on('data', (chunk) => {
      buffer = Buffer.concat([buffer, chunk]);
      for (let end; (end = buffer.indexOf(0)) >= 0; buffer = buffer.subarray(end + 1)) {
        this.receive(JSON.parse(buffer.subarray(0, end).toString('utf8')));
      }
    });
    this.exited.then(() => {
      for (const { reject } of this.waiting.values()) reject(new Error(`chromium exited\n${this.stderr}`));
      this.waiting.clear();
    });
  }

  get pid() { return this.child.pid; }

  receive(message) {
    if (message.id !== undefined) {
      const waiter = this.waiting.get(message.id);
      this.waiting.delete(message.id);
      if (!waiter) return;
      if (message.error) waiter.reject(new Error(`${waiter.method}: ${message.error.message}`));
      else waiter.resolve(message.result);
    } else if (message.sessionId && this.sessions.has(message.sessionId)) {
      this.sessions.get(message.sessionId).dispatch(message.method, message.params);
    }
  }

  send(method, params = {}, sessionId = undefined) {
    const id = this.nextId++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      this.waiting.set(id, { resolve, reject, method });
      this.child.stdio[3].write(JSON.stringify(message) + '\0');
    });
  }

  async newPage({ width, height, deviceScaleFactor = 1 } = {}) {
    const { targetId } = await this.send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await this.send('Target.attachToTarget', { targetId, flatten: true });
    const page = new Page(this, sessionId, targetId);
    this.sessions.set(sessionId, page);
    await page.send('Page.enable');
    await page.send('Runtime.enable');
    if (width && height) {
      await page.send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor, mobile: false });
    }
    return page;
  }

  async close() {
    try {
      await Promise.race([this.send('Browser.close'), sleep(3000)]);
    } catch {
      // already gone
    }
    const gone = await Promise.race([this.exited.then(() => true), sleep(3000).then(() => false)]);
    if (!gone) {
      try {
        process.kill(-this.child.pid, 'SIGKILL');
      } catch {
        // already gone
      }
      await this.exited;
    }
    rmSync(this.profile, { recursive: true, force: true });
  }
}

export class Page {
  constructor(browser, sessionId, targetId) {
    this.browser = browser;
    this.sessionId = sessionId;
    this.targetId = targetId;
    this.listeners = new Map();
    this.errors = [];
    this.on('Runtime.exceptionThrown', ({ exceptionDetails }) => {
      const d = exceptionDetails;
      this.errors.push(`exception: ${d.exception?.description ?? d.text} (${d.url ?? ''}:${d.lineNumber})`);
    });
    this.on('Runtime.consoleAPICalled', ({ type, args }) => {
      if (type === 'error' || type === 'warning') {
        this.errors.push(`console.${type}: ${args.map((a) => a.value ?? a.description).join(' ')}`);
      }
    });
  }

  send(method, params = {}) {
    return this.browser.send(method, params, this.sessionId);
  }

  on(method, listener) {
    if (!this.listeners.has(method)) this.listeners.set(method, []);
    this.listeners.get(method).push(listener);
  }

  dispatch(method, params) {
    for (const listener of this.listeners.get(method) ?? []) listener(params);
  }

  // Loads a URL and resolves once its load event has fired.
  async goto(url, timeoutMs = 20000) {
    const loaded = new Promise((resolve) => {
      const listener = () => resolve();
      this.on('Page.loadEventFired', listener);
    });
    const { errorText } = await this.send('Page.navigate', { url });
    if (errorText) throw new Error(`navigate ${url}: ${errorText}`);
    await Promise.race([loaded, sleep(timeoutMs).then(() => { throw new Error(`load of ${url} timed out`); })]);
  }

  // Runs a script before any of the page's own, in every document loaded later.
  addInitScript(source) {
    return this.send('Page.addScriptToEvaluateOnNewDocument', { source });
  }

  async evaluate(expression) {
    const { result, exceptionDetails } = await this.send('Runtime.evaluate', {
      expression, returnByValue: true, awaitPromise: true,
    });
    if (exceptionDetails) {
      throw new Error(`evaluate ${expression}: ${exceptionDetails.exception?.description ?? exceptionDetails.text}`);
    }
    return result.value;
  }

  // Polls a page expression until it is truthy; answers its last value.
  async waitFor(expression, timeoutMs = 10000) {
    const until = Date.now() + timeoutMs;
    for (;;) {
      const value = await this.evaluate(expression);
      if (value) return value;
      if (Date.now() > until) throw new Error(`timed out waiting for ${expression}`);
      await sleep(50);
    }
  }

  async screenshot() {
    const { data } = await this.send('Page.captureScreenshot', { format: 'png' });
    return Buffer.from(data, 'base64');
  }
}
