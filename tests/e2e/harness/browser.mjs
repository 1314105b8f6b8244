// Debian's Chromium, driven by Playwright. Playwright's own browser download
// is never used: the browser is the system's /usr/bin/chromium (or the one
// VELLUMO_CHROMIUM names).
import { before, after } from 'node:test';
import { chromium } from 'playwright-core';

export const CHROMIUM = process.env.VELLUMO_CHROMIUM || '/usr/bin/chromium';

// Headless, without a sandbox (the tests may run as root), and without the
// background traffic that a closed network would refuse. Playwright starts
// every launch with a fresh, empty --user-data-dir of its own and removes it
// after, so no profile carries over from one run to the next.
export const CHROMIUM_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export function launchBrowser() {
  return chromium.launch({ executablePath: CHROMIUM, headless: true, args: CHROMIUM_ARGS });
}

// For a node:test file or describe block: one browser for its tests. Each
// newPage() is a page in a context of its own (no cookies or cache shared
// between tests); closing the page closes its context. withPage(use) hands
// such a page to `use` and closes it however `use` ends.
export function useBrowser() {
  let browser = null;
  before(async () => {
    browser = await launchBrowser();
  });
  after(async () => {
    if (browser) await browser.close();
  });
  const newPage = (options) => browser.newPage(options);
  return {
    newPage,
    async withPage(use, options) {
      const page = await newPage(options);
      try {
        return await use(page);
      } finally {
        await page.close();
      }
    },
  };
}
