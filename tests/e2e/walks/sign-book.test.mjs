// Walk: a visitor signs the book in Chromium through its own form, with
// SecurePost off and then on, under every server.
//
// The visitor's browser comes from 127.0.0.2 through a relay (see
// harness/relay.mjs), so the entries it leaves carry a visitor's address,
// not the administrator's.
import { describe, test, before } from 'node:test';
import assert from 'node:assert/strict';
import { DEFAULT_KIND, serverKinds, useServer } from '../harness/server.mjs';
import { useBrowser } from '../harness/browser.mjs';
import { useRelay } from '../harness/relay.mjs';
import { createBook, postForm } from '../harness/http.mjs';
import { shownEntries, signBook } from '../harness/pages.mjs';
import { saveScreenshot } from '../harness/screenshots.mjs';

// One browser for the file; each test's pages have contexts of their own.
const browser = useBrowser();

for (const kind of serverKinds()) {
  describe(`a visitor signs the book under ${kind}`, () => {
    const server = useServer(kind);
    const visitor = useRelay(server, '127.0.0.2');
    const bookPath = '/cgi-bin/Vellumo?book=Family';

    before(async () => {
      assert.equal((await createBook(server, 'Family')).status, 200);
      // The walk types faster than a person: no fill-in time to wait out
      // (spam.test.mjs signs at a person's pace).
      server.writeSetting('Config', 'MinFillSeconds', '0');
    });

    test('with SecurePost off, each entry is stored, logged and shown at the top', () => browser.withPage(async (page) => {
      await page.goto(visitor.url(bookPath));
      assert.equal(await page.getAttribute('form', 'action'), bookPath);

      const entries = [
        { name: 'Ann Lindqvist', email: 'ann@example.org', message: 'Lovely to see the old photos again.\nSee you all in June!' },
        { name: 'Bob "the builder"', message: 'Signed from the garden <3 & greetings to everyone.' },
      ];
      for (const [i, entry] of entries.entries()) {
        // The post sends the browser on to the page of its entry.
        const answer = await signBook(page, entry);
        assert.equal(answer.status(), 200);
        assert.equal(answer.request().redirectedFrom().method(), 'POST');
        assert.ok(page.url().endsWith(`${bookPath}&pos=${i + 2}&done=posted`), page.url());
        assert.equal(await page.textContent('p.notice'), 'Thank you for signing the guestbook');
        const top = (await shownEntries(page))[0];
        // The signer's address is the administrator's to see.
        assert.equal(top['IP Address'], undefined);
        assert.equal(top.Message, entry.message);
        // A name is kept with its double quotes turned into single ones.
        const name = entry.name.replaceAll('"', "'");
        assert.equal(entry.email ? top.Contact : top.Name, name);
        if (entry.email) {
          // The browser reads a working mail link from the character
          // references that stand in the page for the address.
          assert.equal(await page.getAttribute(`a:text("${name}")`, 'href'), `mailto:${entry.email}`);
          assert.ok(!(await answer.text()).includes(entry.email));
        }
      }
      assert.match(await page.textContent('legend'), /\(3 entries\)/);

      const records = server.readRecords('Family');
      assert.deepEqual(records.slice(1).map((r) => [r.ip, r.name, r.email, r.geo_code]), [
        ['127.0.0.2', 'Ann Lindqvist', 'ann@example.org', '--'],
        ['127.0.0.2', "Bob 'the builder'", '', '--'],
      ]);
      assert.equal(records[2].message, entries[1].message);
      // RecordCount is what the book's creation wrote; posts leave it.
      assert.equal(server.readSettings().get('Family', 'RecordCount'), '1');
      const log = server.readLog('Family');
      assert.deepEqual(log.map((line) => line.slice(2, 4)),
        [['127.0.0.2', 'New-Entry'], ['127.0.0.2', 'New-Entry']]);
      assert.match(log[0][4], /Chrom/);
      if (kind === DEFAULT_KIND) await saveScreenshot(page, 'guestbook');
    }));

    test('with SecurePost on, the signed form is taken and an unsigned post is refused', () => browser.withPage(async (page) => {
      server.writeSetting('Config', 'SecurePost', 'True');
      await page.goto(visitor.url(bookPath));
      const action = await page.getAttribute('form', 'action');
      assert.match(action, /^\/cgi-bin\/Vellumo\?book=Family&sig=[^&]+$/);

      const answer = await signBook(page, { name: 'Cy', message: 'Signed with the day\'s signature.' });
      assert.equal(answer.status(), 200);
      assert.equal((await shownEntries(page))[0].Name, 'Cy');
      assert.equal(server.readRecords('Family').length, 4);

      // The same post without the form's signature, or with another, is
      // refused, form token or not.
      const token = await page.getAttribute('input[name=token]', 'value');
      const fields = { token, name: 'Mallory', message: 'Posted without the form.' };
      for (const query of ['', '&sig=', '&sig=0123456789abcdef']) {
        const refused = await postForm(visitor.url(`${bookPath}${query}`), fields);
        assert.equal(refused.status, 200, query);
        assert.match(refused.text, /Your session has timed-out or your address is blocked from posting<p>Go back and try again/, query);
      }
      assert.equal(server.readRecords('Family').length, 4);
      assert.deepEqual(server.readLog('Family').slice(-3).map((line) => line.slice(2, 4)),
        Array(3).fill(['127.0.0.2', 'POST: Forbidden']));
    }));
  });
}
