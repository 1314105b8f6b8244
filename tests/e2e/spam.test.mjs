// The guestbook form's defences against scripts, with the default settings
// (PostLimit 3 in 10 minutes, MaxLinks 3) but for MinFillSeconds, which each
// test sets to what it needs: 0 where a post must count as filled in by a
// person, 60 (the most) where it must count as too fast, so that neither the
// machine's load nor the server's clock decides an outcome. (The fill time
// itself is checked to the second, with a fixed clock, by the request tests.)
// A person in Chromium is taken; scripts that post at once, send a form
// twice, fill in the trap field, send ten links or post without a token (a
// page of before the token) are refused, and nobody is banned for it. The trap field is kept from people: no keyboard reaches
// it, and the accessibility tree does not hold it. The administration page
// counts what was refused.
//
// The person's browser comes from 127.0.0.2 through a relay (see
// harness/relay.mjs); each script posts from an address of its own, so that
// the rate limit of one does not meet another.
import { describe, test, before } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { useServer } from './harness/server.mjs';
import { useBrowser } from './harness/browser.mjs';
import { useRelay } from './harness/relay.mjs';
import { createBook, get, postForm, tokenOn } from './harness/http.mjs';
import { shownEntries } from './harness/pages.mjs';

describe('the guestbook form against scripts', () => {
  const server = useServer();
  const browser = useBrowser();
  const visitor = useRelay(server, '127.0.0.2');
  const bookPath = '/cgi-bin/Vellumo?book=Family';
  const book = () => server.url(bookPath);
  const names = () => server.readRecords('Family').map((r) => r.name);
  const lastEvent = () => server.readLog('Family').at(-1).slice(2, 4);

  // A script's page: fetched like a browser's, from the script's address.
  const tokenFor = async (from) => tokenOn((await get(book(), { from })).text);

  before(async () => {
    assert.equal((await createBook(server, 'Family')).status, 200);
  });

  test('a person who fills in the form is taken', () => browser.withPage(async (page) => {
    server.writeSetting('Config', 'MinFillSeconds', '0');
    await page.goto(visitor.url(bookPath));
    await page.type('input[name=name]', 'Ann Lindqvist', { delay: 60 });
    await page.type('textarea[name=message]', 'What a lovely evening that was. Thanks!', { delay: 60 });
    const [answer] = await Promise.all([page.waitForNavigation(), page.click('input[type=submit]')]);
    assert.equal(answer.status(), 200);
    assert.ok(page.url().endsWith(`${bookPath}&pos=2&done=posted`), page.url());
    assert.equal(await page.textContent('p.notice'), 'Thank you for signing the guestbook');
    assert.equal((await shownEntries(page))[0].Name, 'Ann Lindqvist');
    assert.deepEqual(names(), ['Vellumo author', 'Ann Lindqvist']);
    assert.deepEqual(lastEvent(), ['127.0.0.2', 'New-Entry']);
    // The post ledger holds the form's use and names no address, and no
    // server hands it out.
    const ledger = fs.readdirSync(server.programFile('Vellumo-posts'))
      .map((name) => fs.readFileSync(server.programFile(`Vellumo-posts/${name}`), 'latin1')).join('');
    assert.match(ledger, / [0-9A-F]{32} Family 2 [0-9A-F]{16}\n/);
    assert.doesNotMatch(ledger, /127\.0\.0\.2/);
    assert.equal((await get(server.url('/cgi-bin/Vellumo-posts/'))).status, 404);
  }));

  test('the trap field is neither reached by the keyboard nor announced', () => browser.withPage(async (page) => {
    await page.goto(visitor.url(bookPath));
    // Off the page for the eye.
    const box = await page.locator('input[name=homepage]').boundingBox();
    assert.ok(box === null || box.x + box.width <= 0, JSON.stringify(box));
    // Tab walks from the page's start through the form's fields to its
    // button and beyond; it never stops at the trap field.
    const visited = [];
    for (let i = 0; i < 12; i += 1) {
      await page.keyboard.press('Tab');
      visited.push(await page.evaluate(() => document.activeElement?.getAttribute('name')
        ?? document.activeElement?.getAttribute('type') ?? document.activeElement?.tagName));
    }
    assert.ok(visited.includes('name') && visited.includes('message') && visited.includes('submit'), visited.join());
    assert.ok(!visited.includes('homepage'), visited.join());
    // A screen reader gets the three fields and the button, nothing else.
    const tree = await page.locator('form').ariaSnapshot();
    assert.doesNotMatch(tree, /Leave this empty|homepage/i);
    assert.equal((tree.match(/- textbox/g) ?? []).length, 3, tree);
    assert.match(tree, /- button "Submit"/);
  }));

  test('a script that posts the moment it has the page is refused', async () => {
    server.writeSetting('Config', 'MinFillSeconds', '60');
    const from = '127.0.0.3';
    const answer = await postForm(book(), { token: await tokenFor(from), name: 'Bot', message: 'Fast words' }, { from });
    assert.equal(answer.status, 200);
    assert.match(answer.text, /Your entry was sent too quickly after the form was loaded/);
    // The form comes back filled in, with a token of its own.
    assert.match(answer.text, /<textarea name="message"[^>]*>Fast words<\/textarea>/);
    assert.deepEqual(lastEvent(), [from, 'POST: Too Fast']);
    assert.equal(names().length, 2);
  });

  test('scripts that replay a form, fill the trap field or send ten links are refused', async () => {
    const [replayer, trapped, linker] = ['127.0.0.4', '127.0.0.5', '127.0.0.6'];
    server.writeSetting('Config', 'MinFillSeconds', '0');
    const tokens = await Promise.all([replayer, trapped, linker].map(tokenFor));

    const fields = { token: tokens[0], homepage: '', name: 'Replayer', message: 'Once only' };
    const first = await postForm(book(), fields, { from: replayer });
    assert.equal(first.status, 303);
    assert.match(first.headers.location, /\?book=Family&pos=3&done=posted$/);
    const again = await postForm(book(), { ...fields, message: 'Twice?' }, { from: replayer });
    assert.equal(again.status, 303);
    assert.match(again.headers.location, /\?book=Family&pos=3&done=already$/);
    assert.deepEqual(lastEvent(), [replayer, 'POST: Form Token Reused']);

    const trap = await postForm(book(), { token: tokens[1], homepage: 'http://spam.example/', name: 'Filler', message: 'Hi' },
      { from: trapped });
    assert.equal(trap.status, 200);
    assert.match(trap.text, /Thank you for signing the guestbook/);
    assert.doesNotMatch(trap.text, /<form/);
    assert.deepEqual(lastEvent(), [trapped, 'POST: Honeypot']);

    const links = Array.from({ length: 10 }, (_, i) => `http://shop${i}.example/`).join(' ');
    const linked = await postForm(book(), { token: tokens[2], name: 'Linker', message: links }, { from: linker });
    assert.equal(linked.status, 200);
    assert.match(linked.text, /Your message holds 10 links, and this guestbook takes at most 3 in one message/);
    assert.deepEqual(lastEvent(), [linker, 'POST: Too Many Links']);

    assert.deepEqual(names(), ['Vellumo author', 'Ann Lindqvist', 'Replayer']);
    // Refused, never banned.
    assert.equal(server.hasProgramFile('Vellumo-ipblock.txt') ? server.readProgramFile('Vellumo-ipblock.txt').length : 0, 0);
  });

  test('a post from a page of before the form token gets the form back', async () => {
    const from = '127.0.0.7';
    const answer = await postForm(book(), { name: 'Old <page>', email: '', message: 'Written long ago & kept' }, { from });
    assert.equal(answer.status, 200);
    assert.match(answer.text, /Your entry was sent from an old copy of the form/);
    assert.match(answer.text, /name="name" id="name" size="30" value="Old &lt;page&gt;"/);
    assert.match(answer.text, />Written long ago &amp; kept<\/textarea>/);
    assert.notEqual(tokenOn(answer.text), '');
    assert.deepEqual(lastEvent(), [from, 'POST: Form Token Missing']);
  });

  test('the administration page counts the refusals of the week', () => browser.withPage(async (page) => {
    await page.goto(server.url(`${bookPath}&admin`));
    assert.equal(await page.textContent('p.refused'),
      'Posts refused in the last 7 days: 5 (hidden field filled in: 1, sent too soon after the form was served: 1, '
      + 'form without a token (an old page or a script): 1, form sent again: 1, too many links: 1)');
  }));
});
