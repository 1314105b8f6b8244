// Walk: the administrator takes the book offline and a visitor gets the
// offline page, while the administrator's own requests still work.
import { describe, test, before } from 'node:test';
import assert from 'node:assert/strict';
import { useServer } from '../harness/server.mjs';
import { useBrowser } from '../harness/browser.mjs';
import { get } from '../harness/http.mjs';

describe('the administrator locks the book', () => {
  const server = useServer();
  const browser = useBrowser();
  const book = (query = '') => server.url(`/cgi-bin/Vellumo?book=Family${query}`);

  before(async () => {
    assert.equal((await get(book('&confirm=yes'))).status, 200);
  });

  test('a visitor gets the offline page until the book is unlocked', () => browser.withPage(async (page) => {
    await page.goto(book('&admin'));
    await page.click('text=Lock');
    await page.waitForLoadState('load');
    assert.match(await page.textContent('body'), /Database "Family" is locked - use "Unlock" to unlock it/);
    assert.equal(server.readSettings().get('Family', 'Locked'), 'True');

    const offline = await get(book(), { from: '127.0.0.2' });
    assert.match(offline.text, /The guestbook is temporarily offline - Please try again later/);
    assert.match(offline.text, /<a href="\/cgi-bin\/Vellumo\?admin&book=Family">Administrator control<\/a>/);

    await page.click('text=Unlock');
    await page.waitForLoadState('load');
    assert.doesNotMatch(await page.textContent('body'), /is locked/);
    assert.equal(server.readSettings().get('Family', 'Locked'), 'False');
    const online = await get(book(), { from: '127.0.0.2' });
    assert.match(online.text, /Vellumo author/);
  }));
});
