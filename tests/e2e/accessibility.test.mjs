// Every page the program answers with, checked by axe-core in Chromium under
// every server: no violation of the WCAG 2.0, 2.1 and 2.2 A and AA rules nor
// of axe's best practices, in light and dark, on a narrow phone (320 px) and
// a desktop (1280 px). The pages forbid every script of their own (their
// Content-Security-Policy), so the test's pages bypass the policy to let
// axe in; each check first makes sure axe is there.
import { describe, test, before } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { serverKinds, useServer } from './harness/server.mjs';
import { useBrowser } from './harness/browser.mjs';
import { createBook, postEntry } from './harness/http.mjs';
import { clickAndWait, signBook } from './harness/pages.mjs';

const AXE_SOURCE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const RULE_TAGS = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22a', 'wcag22aa', 'best-practice'];

const VIEWS = [
  { name: 'light, 1280 px', colorScheme: 'light', viewport: { width: 1280, height: 900 } },
  { name: 'dark, 1280 px', colorScheme: 'dark', viewport: { width: 1280, height: 900 } },
  { name: 'light, 320 px', colorScheme: 'light', viewport: { width: 320, height: 640 } },
  { name: 'dark, 320 px', colorScheme: 'dark', viewport: { width: 320, height: 640 } },
];

// The violations axe finds on the page as it stands, one line each: the
// rule, how many elements break it, and the first of them.
async function violations(page) {
  await page.addScriptTag({ content: AXE_SOURCE });
  assert.equal(await page.evaluate(() => typeof window.axe?.run), 'function', 'axe did not load');
  const found = await page.evaluate(
    (values) => window.axe.run(document, { runOnly: { type: 'tag', values } }).then((r) => r.violations
      .map((v) => ({ id: v.id, count: v.nodes.length, first: v.nodes[0]?.target.join(' ') }))),
    RULE_TAGS,
  );
  return found.map((v) => `${v.id}: ${v.count} (${v.first})`);
}

const browser = useBrowser();

for (const kind of serverKinds()) {
  describe(`accessible pages under ${kind}`, () => {
    const server = useServer(kind);
    const book = (name, query = '') => server.url(`/cgi-bin/Vellumo?book=${name}${query}`);
    let decisionLink = '';

    before(async () => {
      for (const name of ['Family', 'Held', 'Closed']) assert.equal((await createBook(server, name)).status, 200);
      server.writeSetting('Closed', 'Locked', 'True');
      server.writeSetting('Config', 'MinFillSeconds', '0');
      server.writeSetting('Config', 'SiteAddress', server.origin);
      server.writeProgramFile('held.txt', '$name\n');
      server.writeSetting('Config', 'SMTPApplication', '/bin/cp');
      server.writeSetting('Config', 'SMTPCommand', `$mailbody ${server.programFile('mail.txt')}`);
      server.writeSetting('Config', 'SMTPTemplate', server.programFile('held.txt'));
      server.writeSetting('Held', 'Moderation', 'all');
      server.writeSetting('Held', 'HeldAlertLevel', '2');
      const long = 'A message with a long word: Donaudampfschifffahrtsgesellschaftskapitaenswitwenrentenversicherung';
      assert.equal((await postEntry(book('Held'), { name: 'Hal', email: 'hal@example.org', message: long }, { from: '127.0.0.2' })).status, 200);
      assert.equal((await postEntry(book('Family'), { name: 'Vic', email: 'vic@example.org', message: long }, { from: '127.0.0.2' })).status, 200);
      assert.equal((await postEntry(book('Family'), { name: 'Ann', email: '', message: 'Hello.' }, { from: '127.0.0.3' })).status, 200);
      decisionLink = /Approve: (\S+)/.exec(server.readProgramFile('mail.txt').toString('latin1'))?.[1];
      assert.ok(decisionLink?.startsWith(server.origin), decisionLink);
    });

    // The form given back after a refusal of each kind the form can meet.
    const refusal = (fields, said) => async (page) => {
      await page.goto(book('Family'));
      await signBook(page, fields);
      assert.match(await page.textContent('body'), said);
      assert.equal(await page.locator('textarea[name=message]').count(), 1);
    };

    const PAGES = [
      { name: 'guestbook', open: (page) => page.goto(book('Family')) },
      { name: 'the form after too many links', open: refusal({ name: 'Lin', message: 'a http://a.example b http://b.example c http://c.example d http://d.example' }, /holds 4 links/) },
      { name: 'the form after no name', open: refusal({ name: ' ', message: 'Hi' }, /You must enter a name/) },
      { name: 'the form after no message', open: refusal({ name: 'Mo', message: ' ' }, /You must enter a message/) },
      { name: 'the form after a bad address', open: refusal({ name: 'Mo', email: 'not-an-address', message: 'Hi' }, /email address is invalid/) },
      { name: 'the form after a banned word', open: refusal({ name: 'Mo', message: 'cheap viagra' }, /Banned keyword/) },
      { name: 'administration', open: (page) => page.goto(book('Family', '&admin')) },
      { name: 'entries found', open: (page) => page.goto(book('Family', '&admin&q=Vic')) },
      { name: 'administration of a locked book', open: (page) => page.goto(book('Closed', '&admin')) },
      { name: 'setup', open: (page) => page.goto(book('Family', '&admin&setup')) },
      { name: 'keyword editor', open: (page) => page.goto(book('Family', '&admin&keywords')) },
      { name: 'block list editor', open: (page) => page.goto(book('Family', '&admin&blockfilter')) },
      { name: 'hold word editor', open: (page) => page.goto(book('Family', '&admin&holdwords')) },
      { name: 'held entries', open: (page) => page.goto(book('Held', '&admin&queue')) },
      {
        name: 'deletion confirmation',
        open: async (page) => {
          await page.goto(book('Family', '&admin'));
          await clickAndWait(page, 'a:text-is("Delete")');
        },
      },
      {
        name: 'erasure confirmation',
        open: async (page) => {
          await page.goto(book('Family', '&admin'));
          await page.fill('input[name=who]', '127.0.0.2');
          await clickAndWait(page, 'input[value="Show what would go"]');
          assert.match(await page.textContent('body'), /Click to confirm erasure/);
        },
      },
      { name: 'new book confirmation', open: (page) => page.goto(book('Fresh')) },
      { name: 'decision link', open: (page) => page.goto(decisionLink) },
      { name: 'help', open: (page) => page.goto(server.url('/cgi-bin/Vellumo?help')) },
      { name: 'error', open: (page) => page.goto(server.url('/cgi-bin/Vellumo?book=No%21Such')) },
      { name: 'offline', open: (page) => page.goto(book('Closed')) },
    ];

    for (const { name, open } of PAGES) {
      test(`${name}: no violation in any view`, async () => {
        const found = [];
        for (const view of VIEWS) {
          await browser.withPage(async (page) => {
            await open(page);
            await page.waitForLoadState('load');
            for (const line of await violations(page)) found.push(`${view.name}: ${line}`);
          }, { bypassCSP: true, colorScheme: view.colorScheme, viewport: view.viewport });
        }
        assert.deepEqual(found, []);
      });
    }
  });
}
