// Walk: the administrator takes the book offline and a visitor's browser
// gets the offline page, for a post as for a view, while the
// administrator's own requests still work, under every server. The visitor
// comes from 127.0.0.2 through a relay (see harness/relay.mjs).
import { describe, test, before } from 'node:test';
import assert from 'node:assert/strict';
import { serverKinds, useServer } from '../harness/server.mjs';
import { useBrowser } from '../harness/browser.mjs';
import { useRelay } from '../harness/relay.mjs';
import { createBook } from '../harness/http.mjs';
import { clickAndWait, shownEntries, signBook } from '../harness/pages.mjs';

// One browser for the file; each test's pages have contexts of their own.
const browser = useBrowser();

for (const kind of serverKinds()) {
  describe(`the administrator locks the book under ${kind}`, () => {
    const server = useServer(kind);
    const visitor = useRelay(server, '127.0.0.2');
    const bookPath = '/cgi-bin/Vellumo?book=Family';

    before(async () => {
      assert.equal((await createBook(server, 'Family')).status, 200);
    });

    test('a visitor gets the offline page until the book is unlocked', () => browser.withPage(async (admin) => {
      const guest = await browser.newPage();
      try {
        // The visitor opens the book before it goes offline and signs it after.
        await guest.goto(visitor.url(bookPath));
        await admin.goto(server.url(`${bookPath}&admin`));
        await clickAndWait(admin, 'input[value=Lock]');
        assert.match(await admin.textContent('body'), /Database "Family" is locked - use "Unlock" to unlock it/);
        assert.equal(server.readSettings().get('Family', 'Locked'), 'True');

        const offline = /The guestbook is temporarily offline - Please try again later/;
        const answer = await signBook(guest, { name: 'Dora', message: 'Too late?' });
        assert.equal(answer.status(), 503);
        assert.match(await guest.textContent('body'), offline);
        assert.equal(server.readRecords('Family').length, 1);
        await guest.goto(visitor.url(bookPath));
        assert.match(await guest.textContent('body'), offline);
        assert.deepEqual(await shownEntries(guest), []);
        // The way in is offered to the administrator's addresses only.
        assert.equal(await guest.locator('text=Administrator control').count(), 0);

        // Still the administrator's to browse while it is offline.
        await admin.goto(server.url(`${bookPath}&admin&pos=1`));
        assert.match(await admin.textContent('legend'), /Record 1 of 1/);

        await clickAndWait(admin, 'input[value=Unlock]');
        assert.doesNotMatch(await admin.textContent('body'), /is locked/);
        assert.equal(server.readSettings().get('Family', 'Locked'), 'False');
        await guest.reload();
        assert.equal((await shownEntries(guest))[0].Name, 'Vellumo author');
      } finally {
        await guest.close();
      }
    }));
  });
}
