// Requests that the administrator's browser is made to send by the pages of
// another site, or by an image in a visitor's entry, change nothing; the
// administrator's own use of the pages (addresses typed, links clicked,
// forms sent) keeps working, with the characters that could end a field.
// Chromium through lighttpd; the other site is a small server of the test's
// own on another loopback port. Chromium sends Sec-Fetch headers to
// 127.0.0.1 and localhost; under a host name over plain HTTP it sends only
// Origin and Referer, which the last part of this file exercises.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { once } from 'node:events';
import fs from 'node:fs';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { ADDRESS, serverKinds, useServer } from './harness/server.mjs';
import { CHROMIUM, CHROMIUM_ARGS, useBrowser } from './harness/browser.mjs';
import { adminPost, createBook, get, postEntry, postForm, tokenOn } from './harness/http.mjs';

const REFUSAL = /This request was not made from this guestbook's own pages(?:<p>\s*|\s*)Nothing was changed/;
const EVENT = 'Cross-Site-Denied';

// The files beside the program that a refused request must leave as they
// were: all but the logs, the empty lock files, and the block list's index,
// which any request makes from the list when it finds none.
function lastingFiles(server) {
  return Object.fromEntries(Object.entries(server.snapshotFiles())
    .filter(([name]) => !/\.(csv|lock|index)$/.test(name)));
}

// The refusals logged for a book; a book that does not exist yet has its
// events in the default book's log.
function refusalsIn(server, book) {
  if (!server.hasProgramFile(`${book}.dat`)) book = 'Vellumo';
  return server.hasProgramFile(`${book}.csv`)
    ? server.readLog(book).filter((line) => line[3] === EVENT)
    : [];
}

// Another site: a server of its own on a free loopback port that serves the
// page last put at a path.
function useOtherSite() {
  const site = { pages: new Map() };
  let server = null;
  before(async () => {
    server = http.createServer((req, res) => {
      const page = site.pages.get(req.url.split('?')[0]);
      res.writeHead(page ? 200 : 404, { 'Content-Type': 'text/html; charset=utf-8' });
      res.end(page ?? 'not here');
    });
    server.listen(0, ADDRESS);
    await once(server, 'listening');
    site.port = server.address().port;
  });
  after(async () => {
    if (!server) return;
    server.closeAllConnections();
    await new Promise((resolve) => server.close(resolve));
  });
  return site;
}

const attribute = (text) => text.replaceAll('&', '&amp;').replaceAll('"', '&quot;');

// A form that the page sends as soon as it is shown, as such pages do.
function sentForm(action, fields = {}) {
  const inputs = Object.entries(fields)
    .map(([name, value]) => `<input type="hidden" name="${name}" value="${attribute(value)}">`).join('');
  return `<form method="post" enctype="multipart/form-data" action="${attribute(action)}">${inputs}</form>`
    + '<script>setTimeout(() => document.forms[0].submit(), 0)</script>';
}

// What another site's page can make the administrator's browser ask for.
// `lands`: the browser ends on the guestbook's answer; otherwise the request
// is an image's or a script's (`script`: the page's title says when it is
// answered), and the page stays the other site's. `refused: false`: a GET,
// which changes nothing and so is shown, not refused.
const ATTACKS = [
  {
    name: 'sends the setup form, handing the administration to everyone',
    lands: true,
    page: (program) => sentForm(`${program}?admin&book=Family&setup`, { bt: 'Taken', aif: '*', sif: '*', ac: 'on' }),
  },
  { name: 'sends an empty keyword list', lands: true, page: (program) => sentForm(`${program}?admin&book=Family&keywords`, { text: '' }) },
  { name: 'sends an empty block list', lands: true, page: (program) => sentForm(`${program}?admin&book=Family&blockfilter`, { text: '' }) },
  { name: 'sends a confirmed deletion', lands: true, page: (program) => sentForm(`${program}?admin&delete&pos=1&book=Family&confirm=yes`) },
  { name: 'sends a confirmed new book', lands: true, book: 'Taken', page: (program) => sentForm(`${program}?book=Taken&confirm=yes`) },
  { name: 'sends the lock form', lands: true, page: (program) => sentForm(`${program}?admin&lock&book=Family`) },
  {
    name: 'follows a lock link',
    lands: true,
    refused: false,
    page: (program) => `<a id="go" href="${attribute(`${program}?admin&lock&book=Family`)}">Family</a>`
      + '<script>setTimeout(() => document.getElementById("go").click(), 0)</script>',
  },
  {
    name: 'loads a lock link as an image',
    lands: false,
    refused: false,
    page: (program) => `<img src="${attribute(`${program}?admin&lock&book=Family`)}">`,
  },
  {
    name: 'sends the setup form from a script',
    lands: false,
    script: true,
    page: (program) => `<script>const form = new FormData(); form.append('aif', '*');
      fetch(${JSON.stringify(`${program}?admin&book=Family&setup`)}, { method: 'POST', mode: 'no-cors', body: form })
        .finally(() => { document.title = 'sent'; });</script>`,
  },
];

describe("another site's pages", () => {
  const server = useServer();
  const browser = useBrowser();
  const site = useOtherSite();

  before(async () => {
    assert.equal((await createBook(server, 'Family')).status, 200);
    server.writeProgramFile('Vellumo-ipblock.txt', '192.0.2.66\r\n');
  });

  // The other site at 127.0.0.1 on another port (the same site to a browser,
  // but another origin) and at localhost (another site altogether).
  for (const host of ['127.0.0.1', 'localhost']) {
    for (const attack of ATTACKS) {
      test(`on ${host}: a page that ${attack.name} changes nothing`, () => browser.withPage(async (page) => {
        const program = server.url('/cgi-bin/Vellumo');
        const book = attack.book ?? 'Family';
        site.pages.set('/attack', `<html><body>${attack.page(program)}</body></html>`);
        const files = lastingFiles(server);
        const refused = refusalsIn(server, book).length;

        await page.goto(`http://${host}:${site.port}/attack`);
        if (attack.lands) {
          await page.waitForURL((url) => url.href.startsWith(program));
          await page.waitForLoadState('load');
          if (attack.refused !== false) assert.match(await page.textContent('body'), REFUSAL);
        } else if (attack.script) {
          await page.waitForFunction(() => document.title === 'sent');
        } else {
          await page.waitForLoadState('networkidle');
        }

        assert.deepEqual(lastingFiles(server), files);
        const refusals = refusalsIn(server, book);
        if (attack.refused === false) {
          assert.equal(refusals.length, refused);
          return;
        }
        assert.equal(refusals.length, refused + 1);
        assert.equal(refusals.at(-1)[2], '127.0.0.1');
        assert.match(refusals.at(-1)[4], /Chrome/);
      }));
    }
  }

  test('a link to a confirmed deletion only shows the confirmation page', () => browser.withPage(async (page) => {
    const program = server.url('/cgi-bin/Vellumo');
    const deletion = `${program}?admin&delete&pos=1&book=Family&confirm=yes`;
    site.pages.set('/deletion', `<script>location = ${JSON.stringify(deletion)}</script>`);
    const files = lastingFiles(server);
    await page.goto(`http://localhost:${site.port}/deletion`);
    await page.waitForURL(deletion);
    assert.equal(await page.title(), 'Vellumo - Confirm Action');
    assert.match(await page.textContent('body'), /Click to confirm deletion of record 1 in "Family"/);
    assert.deepEqual(lastingFiles(server), files);
    assert.equal(server.readRecords('Family').length, 1);
  }));
});

describe("a visitor's entry that carries the administrator's links", () => {
  const server = useServer();
  const browser = useBrowser();
  const book = (query = '') => server.url(`/cgi-bin/Vellumo?book=Family${query}`);

  before(async () => {
    assert.equal((await createBook(server, 'Family')).status, 200);
    // A short link such as "?lock" names the default book.
    assert.equal((await createBook(server, 'Vellumo')).status, 200);
    // The entries are a script's: sent the moment the form is had.
    server.writeSetting('Config', 'MinFillSeconds', '0');
  });

  test('changes nothing when the administrator views it', () => browser.withPage(async (page) => {
    // The administrator lets the book's entries hold HTML, in the setup form.
    await page.goto(book('&admin&setup'));
    await page.check('input[name=ah]');
    await page.click('input[type=submit]');
    await page.waitForLoadState('load');
    assert.equal(server.readSettings().get('Family', 'AllowHTML'), 'True');

    // Addresses holding '&' lose their src when the entry is drawn; the
    // others reach the program as images.
    const message = 'Lovely! <img src="?lock"><img src="/cgi-bin/Vellumo?lock">'
      + `<img src="${server.url('/cgi-bin/Vellumo?lock')}">`
      + '<img src="?admin&lock&book=Family"><img src="?admin&delete&pos=1&confirm=yes&book=Family">';
    const posted = await postEntry(book(), { name: 'Mallory', email: '', message }, { from: '127.0.0.2' });
    assert.equal(posted.status, 200);
    assert.equal(server.readRecords('Family').at(-1).message, message);
    const files = lastingFiles(server);

    await page.goto(book('&pos=last'));
    assert.match(await page.textContent('body'), /Lovely!/);
    await page.goto(book('&admin&pos=last'));
    assert.match(await page.textContent('body'), /Lovely!/);

    assert.deepEqual(lastingFiles(server), files);
    assert.equal(server.readSettings().get('Family', 'Locked'), 'False');
    assert.equal(server.readSettings().get('Vellumo', 'Locked'), 'False');
    assert.equal(server.readRecords('Family').length, 2);
  }));

  test("an image or a script on the site's own pages changes nothing", () => browser.withPage(async (page) => {
    const program = '/cgi-bin/Vellumo';
    fs.writeFileSync(path.join(server.work, 'htdocs', 'own.html'), `<img src="${program}?admin&amp;lock&amp;book=Family">
      <script>const form = new FormData(); form.append('bt', 'Taken');
        fetch('${program}?admin&book=Family&setup', { method: 'POST', body: form })
          .finally(() => { document.title = 'sent'; });</script>`);
    const files = lastingFiles(server);
    const refused = refusalsIn(server, 'Family').length;
    await page.goto(server.url('/own.html'));
    await page.waitForFunction(() => document.title === 'sent');
    assert.deepEqual(lastingFiles(server), files);
    // The image only asked for a page; the script's post is refused.
    assert.equal(refusalsIn(server, 'Family').length, refused + 1);
  }));
});

describe("the administrator's own use", () => {
  const server = useServer();
  const browser = useBrowser();
  const book = (query = '') => server.url(`/cgi-bin/Vellumo?book=Family${query}`);

  before(async () => {
    assert.equal((await createBook(server, 'Family')).status, 200);
  });

  test('a typed lock address shows the page, whose buttons lock and unlock; a typed confirmation asks, and its button deletes', () => browser.withPage(async (page) => {
    await page.goto(server.url('/cgi-bin/Vellumo?admin&lock&book=Family'));
    assert.equal(server.readSettings().get('Family', 'Locked'), 'False');
    await page.click('input[value=Lock]');
    await page.waitForLoadState('load');
    assert.match(await page.textContent('body'), /Database "Family" is locked/);
    assert.equal(server.readSettings().get('Family', 'Locked'), 'True');
    await page.click('input[value=Unlock]');
    await page.waitForLoadState('load');
    assert.equal(server.readSettings().get('Family', 'Locked'), 'False');

    await page.goto(book('&admin&delete&pos=1&confirm=yes'));
    assert.equal(await page.title(), 'Vellumo - Confirm Action');
    assert.equal(server.readRecords('Family').length, 1);
    await page.click('input[type=submit]');
    await page.waitForLoadState('load');
    assert.match(await page.textContent('legend'), /Empty Database/);
    assert.equal(server.readRecords('Family').length, 0);
    assert.deepEqual(refusalsIn(server, 'Family'), []);
  }));

  // Every character that could end a field or the form, typed into the
  // form and read back exactly: the title goes through the settings file
  // (which holds no ';' and no line break), the lists byte for byte.
  test('a title and lists full of markup characters come back as typed', () => browser.withPage(async (page) => {
    const title = `<b>"Tom" & 'Jerry'</b> </textarea> "/><x &amp &#34 5>3 \\ %41 #= [x]`;
    await page.goto(book('&admin&setup'));
    await page.fill('input[name=bt]', title);
    await page.click('input[type=submit]');
    await page.waitForLoadState('load');
    assert.equal(server.readSettings().get('Family', 'Title'), title);
    await page.goto(book('&admin&setup'));
    assert.equal(await page.inputValue('input[name=bt]'), title);
    // The form keeps all its fields: its token, eight text boxes, three
    // lists (alerts, moderation, held-entry alerts), nine check boxes and
    // the button.
    assert.equal(await page.locator('form input, form select').count(), 22);

    const lists = [
      ['keywords', 'Vellumo-keywords.txt', 'casino\n</TEXTAREA><b>"x"</b>\n&amp; &lt;\n\'quoted\' <!-- a\n'],
      ['blockfilter', 'Vellumo-ipblock.txt', '192.0.2.66 ; "bad" <b>&amp;</b>\n</textarea></form>\n'],
    ];
    for (const [action, file, text] of lists) {
      await page.goto(book(`&admin&${action}`));
      await page.fill('textarea[name=text]', text);
      await page.click('input[type=submit]');
      await page.waitForLoadState('load');
      assert.equal(server.readProgramFile(file).toString('latin1'), text.replaceAll('\n', '\r\n'), action);
      await page.goto(book(`&admin&${action}`));
      assert.equal(await page.inputValue('textarea[name=text]'), text, action);
    }
    assert.deepEqual(refusalsIn(server, 'Family'), []);
  }));
});

// Under a host name over plain HTTP, Chromium sends no Sec-Fetch headers:
// the administrator's links and forms are told by their Referer and Origin.
describe('plain HTTP under a host name', () => {
  const server = useServer();
  const site = useOtherSite();
  let browser = null;

  before(async () => {
    assert.equal((await createBook(server, 'Family')).status, 200);
    browser = await chromium.launch({
      executablePath: CHROMIUM,
      headless: true,
      args: [...CHROMIUM_ARGS, '--host-resolver-rules=MAP guests.test 127.0.0.1, MAP other.test 127.0.0.1'],
    });
  });
  after(async () => {
    if (browser) await browser.close();
  });

  // The site's address names the host, as an installation under a name
  // sets it (the administration answers under no other name).
  test("the administrator's links and forms work; another site's change nothing", async () => {
    server.writeSetting('Config', 'SiteAddress', `http://guests.test:${server.port}`);
    const page = await browser.newPage();
    try {
      const program = `http://guests.test:${server.port}/cgi-bin/Vellumo`;
      await page.goto(`${program}?book=Family&admin`);
      await page.click('input[value=Lock]');
      await page.waitForLoadState('load');
      assert.equal(server.readSettings().get('Family', 'Locked'), 'True');
      await page.click('input[value=Unlock]');
      await page.waitForLoadState('load');
      assert.equal(server.readSettings().get('Family', 'Locked'), 'False');
      await page.click('text=Setup');
      await page.waitForLoadState('load');
      await page.fill('input[name=rp]', '7');
      await page.click('input[type=submit]');
      await page.waitForLoadState('load');
      assert.equal(server.readSettings().get('Family', 'RecordsPerPage'), '7');
      assert.deepEqual(refusalsIn(server, 'Family'), []);

      const files = lastingFiles(server);
      site.pages.set('/image', `<img src="${attribute(`${program}?admin&lock&book=Family`)}">`);
      await page.goto(`http://other.test:${site.port}/image`);
      site.pages.set('/form', sentForm(`${program}?admin&book=Family&setup`, { aif: '*' }));
      await page.goto(`http://other.test:${site.port}/form`);
      await page.waitForURL((url) => url.href.startsWith(program));
      assert.match(await page.textContent('body'), REFUSAL);
      assert.deepEqual(lastingFiles(server), files);
      // The image only asked for a page; the form is refused.
      assert.equal(refusalsIn(server, 'Family').length, 1);
    } finally {
      server.writeSetting('Config', 'SiteAddress', '');
      await page.close();
    }
  });

  // An image in an entry carries the guestbook's own Referer here; its
  // Accept header shows the browser is loading an image, not a page.
  test("an entry's image that asks to lock the book changes nothing", async () => {
    const program = `http://guests.test:${server.port}/cgi-bin/Vellumo`;
    assert.equal((await createBook(server, 'Vellumo')).status, 200);
    await adminPost(server, 'admin&book=Vellumo&setup', 'admin&book=Vellumo&setup', { al: 'on', ah: 'on', rp: '10' });
    server.writeSetting('Config', 'MinFillSeconds', '0');
    await postEntry(server.url('/cgi-bin/Vellumo?book=Vellumo'),
      { name: 'Mallory', email: '', message: 'Nice book <img src="?lock">' });
    const page = await browser.newPage();
    try {
      const locks = [];
      page.on('requestfinished', (r) => { if (r.url().endsWith('?lock')) locks.push(r.url()); });
      await page.goto(`${program}?book=Vellumo`);
      await page.waitForLoadState('networkidle');
      assert.equal(locks.length, 1, 'the browser asked for the image');
      assert.notEqual(server.readSettings().get('Vellumo', 'Locked'), 'True');
    } finally {
      await page.close();
    }
  });
});

// Each web server hands the program the headers it judges by.
for (const kind of serverKinds()) {
  describe(`${kind} passes the headers on`, () => {
    const server = useServer(kind);

    before(async () => {
      assert.equal((await createBook(server, 'Family')).status, 200);
    });

    test('forged ones are refused, the own site is not', async () => {
      const lock = server.url('/cgi-bin/Vellumo?admin&lock&book=Family');
      const unlock = server.url('/cgi-bin/Vellumo?admin&unlock&book=Family');
      const token = async () => tokenOn((await get(server.url('/cgi-bin/Vellumo?admin&book=Family'))).text);
      const foreign = [
        {},
        { 'Sec-Fetch-Site': 'cross-site' },
        { 'Sec-Fetch-Site': 'same-origin', 'Sec-Fetch-Dest': 'image' },
        { Origin: 'null' },
        { Origin: `http://127.0.0.1:${server.port + 1}` },
        { Referer: `http://127.0.0.1:${server.port}@other.test/` },
      ];
      for (const headers of foreign) {
        const answer = await postForm(lock, { token: await token() }, { headers });
        assert.match(answer.text, REFUSAL, JSON.stringify(headers));
        assert.equal(server.readSettings().get('Family', 'Locked'), 'False', JSON.stringify(headers));
      }
      assert.equal(refusalsIn(server, 'Family').length, foreign.length);
      for (const headers of [{ 'Sec-Fetch-Site': 'same-origin' }, { Origin: server.origin }]) {
        await postForm(lock, { token: await token() }, { headers });
        assert.equal(server.readSettings().get('Family', 'Locked'), 'True', JSON.stringify(headers));
        await postForm(unlock, { token: await token() },
          { headers: { Referer: server.url('/cgi-bin/Vellumo?book=Family&admin') } });
        assert.equal(server.readSettings().get('Family', 'Locked'), 'False');
      }
    });
  });
}
