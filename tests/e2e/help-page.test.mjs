// The program's help page (?help), the one page that needs nothing but
// start-up: through every server, and rendered in Chromium.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { serverKinds, useServer } from './harness/server.mjs';
import { get } from './harness/http.mjs';
import { useBrowser } from './harness/browser.mjs';

const CREDIT = /Vellumo: v\d+\.\d+ \(CGI-mode\)/;

for (const kind of serverKinds()) {
  describe(`help page under ${kind}`, () => {
    const server = useServer(kind);

    test('?help comes back whole as an HTML page', async () => {
      const answer = await get(server.url('/cgi-bin/Vellumo?help'));
      assert.equal(answer.status, 200);
      assert.equal(answer.headers['content-type'], 'text/html; charset=windows-1252');
      assert.match(answer.text, /^<!DOCTYPE html>\n<html lang="en">/, 'the header lines were taken by the server');
      assert.match(answer.text, CREDIT);
      assert.match(answer.text, /A small CGI guestbook for Linux web servers/);
      assert.match(answer.text, /<\/body>\n<\/html>\n$/);
    });
  });
}

describe('help page in Chromium', () => {
  const server = useServer();
  const browser = useBrowser();

  test('?help renders its credit, banner and website link', () => browser.withPage(async (page) => {
    const response = await page.goto(server.url('/cgi-bin/Vellumo?help'));
    assert.equal(response.status(), 200);
    // The head of every page, with the default book's style sheet applied.
    assert.equal(await page.title(), 'Vellumo - Help');
    assert.equal(await page.evaluate(() => document.compatMode), 'CSS1Compat');
    assert.equal(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), 'rgb(251, 247, 238)');
    const text = await page.innerText('body');
    assert.match(text, CREDIT);
    assert.match(text, /A small CGI guestbook for Linux web servers/);
    assert.match(text, /Runs under Apache httpd, lighttpd and nginx \(with fcgiwrap\)/);
    assert.match(text, /Syntax: http:\/\/<your-host>\/cgi-bin\/Vellumo\[\?help\]/);
    assert.doesNotMatch(text, /Win32|AnalogX|Xitami|Abyss|Hibachi|\.exe/);
    const link = page.locator('a[target=_blank]');
    assert.equal(await link.count(), 1);
    assert.match(await link.getAttribute('href'), /^https?:\/\//);
    assert.ok(await link.isVisible());
  }));
});
