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
      assert.match(answer.headers['content-type'], /^text\/html/);
      assert.match(answer.text, /^<!DOCTYPE html>\n<html>/, 'the header lines were taken by the server');
      assert.match(answer.text, CREDIT);
      assert.match(answer.text, /A tiny CGI guestbook/);
      assert.match(answer.text, /<\/html>$/);
    });
  });
}

describe('help page in Chromium', () => {
  const server = useServer();
  const browser = useBrowser();

  test('?help renders its credit, banner and website link', () => browser.withPage(async (page) => {
    const response = await page.goto(server.url('/cgi-bin/Vellumo?help'));
    assert.equal(response.status(), 200);
    const text = await page.innerText('body');
    assert.match(text, CREDIT);
    assert.match(text, /A tiny CGI guestbook/);
    const link = page.locator('a[target=_blank]');
    assert.equal(await link.count(), 1);
    assert.match(await link.getAttribute('href'), /^https?:\/\//);
    assert.ok(await link.isVisible());
  }));
});
