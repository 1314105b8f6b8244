// Walk: the administrator on the server itself over IPv6. The server listens
// on [::1] only, so Chromium at http://[::1]:PORT/ arrives as ::1, the
// loopback address that the default AdminFilter (127.0.0.1) admits in every
// form. The administration page opens, and a lock made through its button
// holds, under every server.
import { describe, test, before } from 'node:test';
import assert from 'node:assert/strict';
import { IPV6_ADDRESS, serverKinds, useServer } from '../harness/server.mjs';
import { useBrowser } from '../harness/browser.mjs';
import { createBook } from '../harness/http.mjs';
import { clickAndWait, shownEntries, signBook } from '../harness/pages.mjs';

// One browser for the file; each test's pages have contexts of their own.
const browser = useBrowser();

for (const kind of serverKinds()) {
  describe(`the administrator at [::1] under ${kind}`, () => {
    const server = useServer(kind, { address: IPV6_ADDRESS });
    const bookPath = '/cgi-bin/Vellumo?book=Family';

    before(async () => {
      assert.match(server.origin, /^http:\/\/\[::1\]:\d+$/);
      assert.equal((await createBook(server, 'Family')).status, 200);
      // The browser signs at once; the form's fill-in time is not tried here.
      server.writeSetting('Config', 'MinFillSeconds', '0');
    });

    test('signs as ::1, opens the administration page and locks the book', () => browser.withPage(async (page) => {
      await page.goto(server.url(bookPath));
      assert.equal((await signBook(page, { name: 'Ada', message: 'Signed over IPv6.' })).status(), 200);
      const records = server.readRecords('Family');
      assert.deepEqual(records.map((r) => [r.ip, r.name]).at(-1), ['::1', 'Ada']);
      assert.deepEqual(server.readLog('Family').map((line) => line.slice(2, 4)), [['::1', 'New-Entry']]);

      await page.goto(server.url(`${bookPath}&admin`));
      assert.match(await page.textContent('h2'), /Guestbook Administration/);
      assert.match(await page.textContent('legend'), /Record 2 of 2/);
      const [shown] = await shownEntries(page);
      assert.equal(shown['IP Address'], '::1');
      assert.equal(shown.Name, 'Ada');

      await clickAndWait(page, 'input[value=Lock]');
      assert.match(await page.textContent('body'), /Database "Family" is locked - use "Unlock" to unlock it/);
      assert.equal(server.readSettings().get('Family', 'Locked'), 'True');
      // The lock holds: the book is offline to every view, the administrator's
      // own pages still open, and no request of the administrator's was refused.
      await page.goto(server.url(bookPath));
      assert.match(await page.textContent('body'), /The guestbook is temporarily offline/);
      await page.goto(server.url(`${bookPath}&admin&pos=1`));
      assert.match(await page.textContent('legend'), /Record 1 of 2/);
      assert.match(await page.textContent('body'), /Database "Family" is locked/);
      assert.equal(server.readSettings().get('Family', 'Locked'), 'True');
      assert.equal(server.readLog('Family').length, 1);
    }));
  });
}
