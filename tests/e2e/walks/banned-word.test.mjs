// Walk: a visitor whose message holds a banned word is refused and blocked,
// under every server.
//
// The visitor's browser comes from 127.0.0.2 through a relay (see
// harness/relay.mjs): from 127.0.0.1, the administrator's address, a banned
// word is refused but blocks nobody. The keyword list is the default one,
// made by the program on its first request.
import { describe, test, before } from 'node:test';
import assert from 'node:assert/strict';
import { serverKinds, useServer } from '../harness/server.mjs';
import { useBrowser } from '../harness/browser.mjs';
import { useRelay } from '../harness/relay.mjs';
import { createBook } from '../harness/http.mjs';
import { signBook } from '../harness/pages.mjs';

// Seconds the refused visitor is kept waiting: short, so the walk stays quick,
// but long enough to tell a delay from none. The program as a FastCGI
// responder never waits (the wait would hold a worker from everyone else).
const SLEEP_DELAY = 1;
const answersAtOnce = (kind) => kind.endsWith('-fastcgi');

// One browser for the file; each test's pages have contexts of their own.
const browser = useBrowser();

for (const kind of serverKinds()) {
  describe(`a banned word under ${kind}`, () => {
    const server = useServer(kind);
    const visitor = useRelay(server, '127.0.0.2');
    const bookPath = '/cgi-bin/Vellumo?book=Family';

    before(async () => {
      assert.equal((await createBook(server, 'Family')).status, 200);
      server.writeSetting('Config', 'SleepDelay', String(SLEEP_DELAY));
      // The walk types faster than a person: no fill-in time to wait out.
      server.writeSetting('Config', 'MinFillSeconds', '0');
    });

    test('is refused with 406 after the delay, blocks the poster and is logged', () => browser.withPage(async (page) => {
      await page.goto(visitor.url(bookPath));
      const started = Date.now();
      const answer = await signBook(page, { name: 'Eve', message: 'Cheap VIAGRA, today only' });
      if (!answersAtOnce(kind)) {
        assert.ok(Date.now() - started >= SLEEP_DELAY * 1000 - 50, 'answered before the delay');
      }
      assert.equal(answer.status(), 406);
      assert.match(await page.textContent('body'), /Banned word or phrase "viagra" detected\s*Your IP address will be blocked for 7 days/);
      // The form comes back below the refusal with what the visitor wrote.
      assert.equal(await page.inputValue('textarea[name=message]'), 'Cheap VIAGRA, today only');
      assert.equal(await page.inputValue('input[name=name]'), 'Eve');

      assert.deepEqual(server.readRecords('Family').map((r) => r.name), ['Vellumo author']);
      assert.equal(server.readSettings().get('Family', 'RecordCount'), '1');
      assert.match(server.readProgramFile('Vellumo-ipblock.txt').toString('latin1'), /^127\.0\.0\.2 ; Blocked on \d\d\/\d\d\/\d{4} at [\d:]{8} by Vellumo for keyword "viagra"\r\n$/);
      assert.deepEqual(server.readLog('Family').at(-1).slice(2, 5), ['127.0.0.2', 'Keyword-Blocked-IP', 'viagra']);

      // Blocked from now on: the book itself is refused to that address.
      await page.goto(visitor.url(bookPath));
      assert.match(await page.textContent('body'), /Your IP address \(127\.0\.0\.2\) is blocked from access to this page\s*This block ends on /);
      assert.deepEqual(server.readLog('Family').at(-1).slice(2, 4), ['127.0.0.2', 'IP-Banned']);
      assert.deepEqual(server.checkFilesWhole(), []);
    }));
  });
}
