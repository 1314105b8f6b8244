// Walk: the administrator changes the book's title and entries per page
// through the setup form, under every server.
import { describe, test, before } from 'node:test';
import assert from 'node:assert/strict';
import { DEFAULT_KIND, serverKinds, useServer } from '../harness/server.mjs';
import { useBrowser } from '../harness/browser.mjs';
import { createBook, get } from '../harness/http.mjs';
import { clickAndWait } from '../harness/pages.mjs';
import { saveScreenshot } from '../harness/screenshots.mjs';

// One browser for the file; each test's pages have contexts of their own.
const browser = useBrowser();

for (const kind of serverKinds()) {
  describe(`the setup form under ${kind}`, () => {
    const server = useServer(kind);
    const book = (query = '') => server.url(`/cgi-bin/Vellumo?book=Family${query}`);

    before(async () => {
      assert.equal((await createBook(server, 'Family')).status, 200);
    });

    test('changes the book title, and the guestbook page shows it', () => browser.withPage(async (page) => {
      const before = server.readSettings();
      await page.goto(book('&admin'));
      await clickAndWait(page, 'text=Setup');
      assert.equal(await page.inputValue('input[name=bt]'), 'Vellumo Guestbook');
      if (kind === DEFAULT_KIND) await saveScreenshot(page, 'setup');

      await page.fill('input[name=bt]', 'The "Family" Book');
      await page.fill('input[name=rp]', '5');
      await clickAndWait(page, 'input[type=submit]');
      assert.equal(await page.title(), 'Vellumo - The "Family" Book - Administration');

      const after = server.readSettings();
      assert.equal(after.get('Family', 'Title'), 'The "Family" Book');
      assert.equal(after.get('Family', 'RecordsPerPage'), '5');
      for (const key of ['AdminFilter', 'Host', 'TableWidth', 'AllowLinks', 'AllowHTML', 'SpamFilter', 'ShowFrame']) {
        assert.equal(after.get('Family', key), before.get('Family', key), key);
      }
      assert.equal(after.get('Config', 'AllowNewBooks'), 'True');

      await page.goto(book());
      assert.match(await page.textContent('legend'), /The "Family" Book/);
    }));

    test('is refused to a visitor', async () => {
      const answer = await get(book('&admin&setup'), { from: '127.0.0.2' });
      assert.match(answer.text, /IP address "127.0.0.2" is not permitted to access this page/);
      assert.deepEqual(server.readLog('Family').at(-1).slice(2, 4), ['127.0.0.2', 'Setup-Denied']);
    });
  });
}
