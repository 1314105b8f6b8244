// Walk: a new book comes into being by asking for it, under every server.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { serverKinds, useServer } from '../harness/server.mjs';
import { useBrowser } from '../harness/browser.mjs';
import { get } from '../harness/http.mjs';
import { clickAndWait, shownEntries } from '../harness/pages.mjs';

// One browser for the file; each test's pages have contexts of their own.
const browser = useBrowser();

for (const kind of serverKinds()) {
  describe(`a new book under ${kind}`, () => {
    const server = useServer(kind);
    const book = (name, query = '') => server.url(`/cgi-bin/Vellumo?book=${name}${query}`);

    test('is created after the confirmation page, with its welcome entry', () => browser.withPage(async (page) => {
      await page.goto(book('Family'));
      assert.equal(await page.title(), 'Vellumo - Confirm Action');
      assert.match(await page.textContent('body'), /Click to confirm creation of database/);
      // The first visit writes nothing: cancelled, it would leave no trace.
      assert.equal(server.readSettings().get('Family', 'RecordCount'), undefined);
      assert.equal(server.hasProgramFile('Family.dat'), false);

      await clickAndWait(page, 'input[type=submit]');
      assert.match(await page.textContent('legend'), /Vellumo Guestbook \(1 entry\)/);
      assert.deepEqual((await shownEntries(page)).map((entry) => entry.Name), ['Vellumo author']);
      assert.deepEqual(server.readRecords('Family').map((r) => r.name), ['Vellumo author']);
      const settings = server.readSettings();
      assert.equal(settings.get('Family', 'RecordCount'), '1');
      // Created from the machine itself: bound to no site, whatever the port.
      assert.equal(settings.get('Family', 'Host'), '*');
      assert.deepEqual(server.checkFilesWhole(), []);
    }));

    test('is refused to a visitor, and to everyone when AllowNewBooks is off', async () => {
      const visitor = await get(book('Other'), { from: '127.0.0.2' });
      assert.match(visitor.text, /Not found: IP address "127.0.0.2" is not permitted to create new files/);
      // A book that does not exist has no log: the default book's takes it.
      assert.deepEqual(server.readLog('Vellumo').at(-1).slice(2, 4), ['127.0.0.2', 'Create-Denied']);
      assert.equal(server.hasProgramFile('Other.csv'), false);

      server.writeSetting('Config', 'AllowNewBooks', 'False');
      const administrator = await get(book('Third'));
      assert.match(administrator.text, /A book called "Third" doesn't exist yet<p>The administrator has disabled the creation of new books/);
      assert.equal(server.hasProgramFile('Third.dat'), false);
    });
  });
}
