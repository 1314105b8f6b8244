// Walk: a moderated book, under every server.
//
// The book Family holds every entry back (Moderation=all). A visitor's
// browser (127.0.0.2, through a relay) signs it and is told that the entry
// awaits approval; the administrator's browser (127.0.0.1) finds it in the
// list of held entries and approves it, and the book shows it.
//
// Then the held entry's mail alert goes through the machine's real mail
// setup, as the README's "Mail alerts" section sets it up: bsd-mailx's
// `mail` hands the message to dma, which delivers it to the mailbox of the
// user running the tests. The approve link, which starts with the site's
// address (SiteAddress), is read from the message and opened by a browser
// that AdminFilter does not admit, as on a phone far from the
// administrator: the link's page changes nothing, its button approves. (The
// browser cannot come from another address at the site's own address, so
// AdminFilter moves away from it for that test: a relay would be another
// port, and a link is the site's own address and port.) Where mail, dma or
// the mailbox folder is missing, that test is skipped and says so.
import { describe, test, before } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import { DEFAULT_KIND, serverKinds, useServer } from '../harness/server.mjs';
import { useBrowser } from '../harness/browser.mjs';
import { useRelay } from '../harness/relay.mjs';
import { createBook, postEntry } from '../harness/http.mjs';
import { parseRecords } from '../harness/program-files.mjs';
import { clickAndWait, shownEntries, signBook } from '../harness/pages.mjs';
import { saveScreenshot } from '../harness/screenshots.mjs';

const MAIL_PROGRAM = '/usr/bin/mail';
const SENDMAIL = '/usr/sbin/sendmail';
const MAILBOX_FOLDER = '/var/mail';
const DELIVERY_WAIT_MS = 30000;

const mailUser = os.userInfo().username;
const mailReady = fs.existsSync(MAIL_PROGRAM) && fs.existsSync(SENDMAIL) && fs.existsSync(MAILBOX_FOLDER);
const noMail = mailReady ? false
  : 'needs a mail program and a local mail transport (Debian: apt-get install bsd-mailx dma)';

// The message with this subject in the mailbox, from its Subject line on;
// delivery may finish a while after the mail program has ended.
async function awaitMessage(subject) {
  const mailbox = `${MAILBOX_FOLDER}/${mailUser}`;
  const deadline = Date.now() + DELIVERY_WAIT_MS;
  for (;;) {
    const text = fs.existsSync(mailbox) ? fs.readFileSync(mailbox, 'latin1') : '';
    const at = text.indexOf(`Subject: ${subject}`);
    if (at >= 0) return text.slice(at);
    if (Date.now() > deadline) return '';
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
}

// One browser for the file; each test's pages have contexts of their own.
const browser = useBrowser();

for (const kind of serverKinds()) {
  describe(`a moderated book under ${kind}`, () => {
    const server = useServer(kind);
    const visitor = useRelay(server, '127.0.0.2');
    const bookPath = '/cgi-bin/Vellumo?book=Family';
    const held = () => (server.hasProgramFile('Family.pending')
      ? parseRecords(server.readProgramFile('Family.pending')) : []);

    before(async () => {
      assert.equal((await createBook(server, 'Family')).status, 200);
      server.writeSetting('Config', 'MinFillSeconds', '0');
      server.writeSetting('Family', 'Moderation', 'all');
    });

    test('a visitor\'s entry waits, and the administrator approves it in the list', () => browser.withPage(async (page) => {
      await page.goto(visitor.url(bookPath));
      const answer = await signBook(page, { name: 'Ann', message: 'Lovely photos. Held until approved.' });
      assert.equal(answer.status(), 200);
      assert.ok(page.url().endsWith(`${bookPath}&pos=1&done=held`), page.url());
      assert.equal(await page.textContent('p.notice'),
        'Thank you for signing the guestbook: your entry will appear once the administrator has approved it');
      assert.ok(!(await page.textContent('body')).includes('Held until approved'));
      assert.deepEqual(server.readRecords('Family').map((r) => r.name), ['Vellumo author']);
      const [waiting] = held();
      assert.equal(waiting.name, 'Ann');
      assert.equal(waiting.ip, '127.0.0.2');

      await page.goto(server.url(`${bookPath}&admin`));
      await clickAndWait(page, 'text=Held entries (1)');
      assert.match(await page.textContent('legend'), /1 waiting/);
      if (kind === DEFAULT_KIND) await saveScreenshot(page, 'held-entries');
      await clickAndWait(page, 'tr:has-text("Held until approved") button[name=approve]');
      assert.equal(await page.textContent('p.notice'), 'Entry approved: it is in the book now');
      assert.match(await page.textContent('body'), /No entry is waiting for approval/);

      // In the book with the date and time it was written.
      const records = server.readRecords('Family');
      assert.deepEqual(records.map((r) => r.name), ['Vellumo author', 'Ann']);
      assert.deepEqual([records[1].date, records[1].time], [waiting.date, waiting.time]);
      assert.deepEqual(held(), []);
      await page.goto(visitor.url(bookPath));
      assert.equal((await shownEntries(page))[0].Message, 'Lovely photos. Held until approved.');
      assert.deepEqual(server.readLog('Family').map((line) => line[3]).filter((e) => e.startsWith('Held')),
        ['Held-Entry', 'Held-Approved']);
      assert.deepEqual(server.checkFilesWhole(), []);
    }));

    test('a held entry is approved from the link in its mail', { skip: noMail }, () => browser.withPage(async (page) => {
      server.writeProgramFile('held.txt', '$default\nBook: $bookname\nFrom: $name ($ip)\n');
      server.writeSetting('Config', 'SMTPApplication', MAIL_PROGRAM);
      server.writeSetting('Config', 'SMTPCommand', `-s "Held entry from $name" ${mailUser} < $mailbody`);
      server.writeSetting('Config', 'SMTPTemplate', server.programFile('held.txt'));
      server.writeSetting('Family', 'HeldAlertLevel', '2');
      // Links in mail start with the site's own address, and nothing else.
      server.writeSetting('Config', 'SiteAddress', server.origin);
      // A name no earlier run has used, so the message found is this one.
      const name = `Bob ${kind} ${process.pid} ${Date.now() % 100000}`;
      const posted = await postEntry(server.url(bookPath), { name, email: '', message: 'Sent from afar.' },
        { from: '127.0.0.2' });
      assert.equal(posted.status, 200);
      assert.deepEqual(held().map((r) => r.name), [name]);

      const message = await awaitMessage(`Held entry from ${name}`);
      assert.ok(message, `no message in the mailbox of ${mailUser}`);
      assert.match(message, new RegExp(`From: ${name} \\(127\\.0\\.0\\.2\\)`));
      const link = /Approve: (http:\/\/\S+)/.exec(message)?.[1];
      assert.ok(link, message);
      assert.equal(new URL(link).origin, server.origin);

      // Far from the administrator: the browser is no longer admitted.
      server.writeSetting('Family', 'AdminFilter', '127.0.0.9');
      assert.equal((await page.goto(server.url(`${bookPath}&admin`))).status(), 403);
      // A mail scanner fetching the link changes nothing; neither does
      // opening it.
      await page.goto(link);
      assert.match(await page.textContent('body'), /Click the button below to approve this entry/);
      assert.deepEqual(held().map((r) => r.name), [name]);
      await clickAndWait(page, 'input[value="Approve this entry"]');
      assert.equal(await page.textContent('p.notice'), 'Entry approved: it is in the book now');
      assert.match(await page.textContent('body'), /This link was used on .*: the entry was approved/);
      assert.deepEqual(server.readRecords('Family').map((r) => r.name).at(-1), name);
      assert.deepEqual(held(), []);
      const approval = server.readLog('Family').filter((line) => line[3] === 'Held-Approved').at(-1);
      assert.deepEqual(approval.slice(2, 5), ['127.0.0.1', 'Held-Approved', 'entry 3 by link']);
      server.writeSetting('Family', 'AdminFilter', '127.0.0.1');
    }));
  });
}
