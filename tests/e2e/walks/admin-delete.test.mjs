// Walk: the administrator deletes an entry through the confirmation page,
// under every server.
//
// The book Family starts with its welcome record and three visitors'
// entries, posted from three addresses. The browser at 127.0.0.1 (the
// default AdminFilter) opens the administration view, moves to an older
// entry, deletes it after the confirmation page, and the view shows the
// entry that followed it.
import { describe, test, before } from 'node:test';
import assert from 'node:assert/strict';
import { DEFAULT_KIND, serverKinds, useServer } from '../harness/server.mjs';
import { useBrowser } from '../harness/browser.mjs';
import { createBook, get, postEntry } from '../harness/http.mjs';
import { clickAndWait, shownEntries } from '../harness/pages.mjs';
import { saveScreenshot } from '../harness/screenshots.mjs';

const VISITORS = [
  { from: '127.0.0.2', name: 'Ann', email: 'ann@example.org', message: 'Ann was here. The photos from the summer are wonderful!' },
  { from: '127.0.0.3', name: 'Bob', email: '', message: 'Bob was here. Thanks for the lovely evening.' },
  { from: '127.0.0.4', name: 'Cy', email: '', message: 'Cy was here.' },
];

// One browser for the file; each test's pages have contexts of their own.
const browser = useBrowser();

for (const kind of serverKinds()) {
  describe(`the administrator deletes an entry under ${kind}`, () => {
    const server = useServer(kind);
    const book = (query = '') => server.url(`/cgi-bin/Vellumo?book=Family${query}`);

    before(async () => {
      assert.equal((await createBook(server, 'Family')).status, 200);
      server.writeSetting('Config', 'MinFillSeconds', '0');
      for (const { from, ...fields } of VISITORS) {
        assert.equal((await postEntry(book(), fields, { from })).status, 200);
      }
    });

    test('after the confirmation page, the entry is gone and the book is online', () => browser.withPage(async (page) => {
      await page.goto(book('&admin&pos=last'));
      assert.match(await page.textContent('legend'), /Record 4 of 4/);
      await clickAndWait(page, 'text=Older Entry');
      assert.match(await page.textContent('legend'), /Record 3 of 4/);
      assert.deepEqual((await shownEntries(page)).map((entry) => entry.Name), ['Bob']);
      if (kind === DEFAULT_KIND) await saveScreenshot(page, 'administration');

      await clickAndWait(page, 'text=Delete');
      assert.equal(await page.title(), 'Vellumo - Confirm Action');
      assert.match(await page.textContent('body'), /Click to confirm deletion of record 3 in "Family"/);
      await clickAndWait(page, 'input[type=submit]');

      // The view follows at the entry after the deleted one, now the newest.
      assert.match(await page.textContent('legend'), /Record 3 of 3/);
      assert.deepEqual((await shownEntries(page)).map((entry) => entry.Name), ['Cy']);
      assert.deepEqual(server.readRecords('Family').map((r) => r.name), ['Vellumo author', 'Ann', 'Cy']);
      const settings = server.readSettings();
      // RecordCount is what the book's creation wrote; deletions leave it.
      assert.equal(settings.get('Family', 'RecordCount'), '1');
      assert.equal(settings.get('Family', 'Locked'), 'False');
      assert.deepEqual(server.readLog('Family').at(-1).slice(2, 5), ['127.0.0.1', 'Admin-Deletion', '3']);
      assert.deepEqual(server.checkFilesWhole(), []);
    }));

    test('a visitor from another address is refused the administration page', async () => {
      const answer = await get(book('&admin'), { from: '127.0.0.2' });
      assert.equal(answer.status, 403);
      assert.match(answer.text, /IP address "127.0.0.2" is not permitted to access this page/);
      assert.deepEqual(server.readLog('Family').at(-1).slice(2, 4), ['127.0.0.2', 'Admin-Denied']);
    });
  });
}
