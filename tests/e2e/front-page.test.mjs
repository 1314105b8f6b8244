// The demo's front door in a real browser: the front page, styled by the
// shared sheet, leads to the default book at /cgi-bin/Vellumo, whose page
// links the book's style sheet and is styled by it.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { useServer } from './harness/server.mjs';
import { useBrowser } from './harness/browser.mjs';
import { saveScreenshot } from './harness/screenshots.mjs';

describe('front page in Chromium', () => {
  const server = useServer();
  const browser = useBrowser();

  test('the front page leads to the default book, and both are styled', () => browser.withPage(async (page) => {
    await page.goto(server.url('/'));
    // The shared sheet's paper colour shows that it was found and applied.
    const background = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    assert.equal(background, 'rgb(251, 247, 238)');
    await saveScreenshot(page, 'front-page');

    await page.click('text=Open the guestbook');
    await page.waitForURL('**/cgi-bin/Vellumo');
    await page.waitForLoadState('load');
    const book = await page.evaluate(() => ({
      sheet: document.querySelector('link[rel=stylesheet]')?.getAttribute('href'),
      title: document.title,
      background: getComputedStyle(document.body).backgroundColor,
    }));
    assert.equal(book.sheet, '/css/Vellumo.css');
    assert.match(book.title, /^Vellumo/);
    assert.equal(book.background, 'rgb(251, 247, 238)');
  }));
});
