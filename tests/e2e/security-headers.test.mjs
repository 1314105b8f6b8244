// Every page the program answers with, in Chromium under every server: none
// breaks its Content-Security-Policy (no style or script of its own, nothing
// from elsewhere), each carries the lines that keep it out of other sites'
// frames and tell browsers not to guess types or hand its address on, and
// the administration's pages keep out of every cache. A page of another
// origin that frames the administration page finds it refused (and shown
// once FrameAncestors names that origin). A name made to lead to the server
// (DNS rebinding) reaches no administration page.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { once } from 'node:events';
import { chromium } from 'playwright-core';
import { ADDRESS, DEFAULT_KIND, serverKinds, useServer } from './harness/server.mjs';
import { CHROMIUM, CHROMIUM_ARGS, useBrowser } from './harness/browser.mjs';
import { createBook, postEntry } from './harness/http.mjs';
import { clickAndWait, signBook } from './harness/pages.mjs';

const POLICY = "default-src 'none'; style-src 'self'; img-src 'self'; form-action 'self'; "
  + "base-uri 'none'; frame-ancestors 'none'";

// The security lines of an answer, as the browser got them.
function securityLines(headers) {
  return {
    policy: headers['content-security-policy'],
    frames: headers['x-frame-options'],
    types: headers['x-content-type-options'],
    referrer: headers['referrer-policy'],
    cache: headers['cache-control'],
  };
}

function expectedLines(administration) {
  return {
    policy: POLICY,
    frames: 'DENY',
    types: 'nosniff',
    referrer: 'same-origin',
    cache: administration ? 'no-store' : undefined,
  };
}

// Collects what the page's policy refused, from the page's own reports and
// from the browser's console, for every document the page loads.
async function watchPolicy(page) {
  const refusals = [];
  page.on('console', (message) => {
    if (/Content Security Policy/i.test(message.text())) refusals.push(message.text());
  });
  await page.addInitScript(() => {
    document.addEventListener('securitypolicyviolation', (event) => {
      console.error(`Content Security Policy refused ${event.violatedDirective} ${event.blockedURI}`);
    });
  });
  return refusals;
}

// Another site: a server of its own on a free loopback port that serves the
// page last put at a path.
function useOtherSite() {
  const site = { pages: new Map() };
  let server = null;
  before(async () => {
    server = http.createServer((req, res) => {
      const page = site.pages.get(req.url);
      res.writeHead(page ? 200 : 404, { 'Content-Type': 'text/html; charset=utf-8' });
      res.end(page ?? 'not here');
    });
    server.listen(0, ADDRESS);
    await once(server, 'listening');
    site.origin = `http://${ADDRESS}:${server.address().port}`;
  });
  after(async () => {
    if (!server) return;
    server.closeAllConnections();
    await new Promise((resolve) => server.close(resolve));
  });
  return site;
}

const browser = useBrowser();

for (const kind of serverKinds()) {
  describe(`security lines under ${kind}`, () => {
    const server = useServer(kind);
    const other = useOtherSite();
    const book = (name, query = '') => server.url(`/cgi-bin/Vellumo?book=${name}${query}`);
    let decisionLink = '';

    before(async () => {
      for (const name of ['Family', 'Held', 'Closed']) assert.equal((await createBook(server, name)).status, 200);
      server.writeSetting('Closed', 'Locked', 'True');
      server.writeSetting('Config', 'MinFillSeconds', '0');
      server.writeSetting('Config', 'SiteAddress', server.origin);
      // A held entry, whose alert a stand-in mail program copies beside the
      // program, for the page of its decision link.
      server.writeProgramFile('held.txt', '$name\n');
      server.writeSetting('Config', 'SMTPApplication', '/bin/cp');
      server.writeSetting('Config', 'SMTPCommand', `$mailbody ${server.programFile('mail.txt')}`);
      server.writeSetting('Config', 'SMTPTemplate', server.programFile('held.txt'));
      server.writeSetting('Held', 'Moderation', 'all');
      server.writeSetting('Held', 'HeldAlertLevel', '2');
      const posted = await postEntry(book('Held'), { name: 'Hal', email: '', message: 'Waiting.' }, { from: '127.0.0.2' });
      assert.equal(posted.status, 200);
      assert.equal((await postEntry(book('Family'), { name: 'Vic', email: '', message: 'Hello.' }, { from: '127.0.0.2' })).status, 200);
      decisionLink = /Approve: (\S+)/.exec(server.readProgramFile('mail.txt').toString('latin1'))?.[1];
      assert.ok(decisionLink?.startsWith(server.origin), decisionLink);
    });

    // Each page as a person reaches it: an address typed, or a click on the
    // page before. `administration` pages keep out of caches.
    const PAGES = [
      { name: 'guestbook', open: (page) => page.goto(book('Family')) },
      {
        name: 'the form after a refusal',
        open: async (page) => {
          await page.goto(book('Family'));
          const answer = await signBook(page, { name: 'Lin', message: 'a http://a.example b http://b.example c http://c.example d http://d.example' });
          assert.match(await page.textContent('body'), /holds 4 links/);
          assert.equal(await page.locator('textarea[name=message]').count(), 1);
          return answer;
        },
      },
      { name: 'administration', administration: true, open: (page) => page.goto(book('Family', '&admin')) },
      { name: 'setup', administration: true, open: (page) => page.goto(book('Family', '&admin&setup')) },
      { name: 'keyword editor', administration: true, open: (page) => page.goto(book('Family', '&admin&keywords')) },
      { name: 'block list editor', administration: true, open: (page) => page.goto(book('Family', '&admin&blockfilter')) },
      { name: 'hold word editor', administration: true, open: (page) => page.goto(book('Family', '&admin&holdwords')) },
      { name: 'held entries', administration: true, open: (page) => page.goto(book('Held', '&admin&queue')) },
      {
        name: 'deletion confirmation',
        administration: true,
        open: async (page) => {
          await page.goto(book('Family', '&admin'));
          return clickAndWait(page, 'a:text-is("Delete")');
        },
      },
      {
        name: 'erasure confirmation',
        administration: true,
        open: async (page) => {
          await page.goto(book('Family', '&admin'));
          await page.fill('input[name=who]', '127.0.0.2');
          const answer = await clickAndWait(page, 'input[value="Show what would go"]');
          assert.match(await page.textContent('body'), /Click to confirm erasure/);
          return answer;
        },
      },
      { name: 'new book confirmation', administration: true, open: (page) => page.goto(book('Fresh')) },
      { name: 'decision link', administration: true, open: (page) => page.goto(decisionLink) },
      { name: 'help', open: (page) => page.goto(server.url('/cgi-bin/Vellumo?help')) },
      { name: 'error', open: (page) => page.goto(server.url('/cgi-bin/Vellumo?book=No%21Such')) },
      { name: 'offline', open: (page) => page.goto(book('Closed')) },
      { name: 'feed', open: (page) => page.goto(book('Family', '&feed')) },
    ];

    for (const { name, administration = false, open } of PAGES) {
      test(`${name}: nothing refused, every line there`, () => browser.withPage(async (page) => {
        const refusals = await watchPolicy(page);
        const response = await open(page);
        await page.waitForLoadState('load');
        assert.deepEqual(securityLines(await response.allHeaders()), expectedLines(administration));
        assert.deepEqual(refusals, []);
      }));
    }

    test('another origin that frames the administration page finds it refused', () => browser.withPage(async (page) => {
      const admin = book('Family', '&admin');
      other.pages.set('/frame', `<!DOCTYPE html><p>Look here</p><iframe src="${admin}" width="800" height="600"></iframe>`);
      const framed = async () => {
        await page.goto(`${other.origin}/frame`);
        await page.waitForLoadState('load');
        const frame = page.frames().find((f) => f !== page.mainFrame());
        return frame.url().startsWith(server.origin) && (await frame.locator('input[value=Lock]').count()) === 1;
      };
      assert.equal(await framed(), false);
      // The setting names the pages that may frame the program's.
      server.writeSetting('Config', 'FrameAncestors', other.origin);
      try {
        assert.equal(await framed(), true);
      } finally {
        server.writeSetting('Config', 'FrameAncestors', '');
      }
      assert.equal(await framed(), false);
      assert.equal(server.readSettings().get('Family', 'Locked'), 'False');
    }));

    // A page of rebind.test, a name made to lead to the server, would be the
    // browser's own page for that name and could read the administration.
    test('a name made to lead here reaches no administration page', async () => {
      const rebinding = await chromium.launch({
        executablePath: CHROMIUM,
        headless: true,
        args: [...CHROMIUM_ARGS, '--host-resolver-rules=MAP rebind.test 127.0.0.1'],
      });
      const refused = async () => {
        const page = await rebinding.newPage();
        try {
          const response = await page.goto(`http://rebind.test:${server.port}/cgi-bin/Vellumo?book=Family&admin`);
          const text = await page.textContent('body');
          assert.equal(text.includes('Guestbook Administration'), response.status() !== 403, text);
          return response.status() === 403 && /does not answer under the name "rebind\.test/.test(text);
        } finally {
          await page.close();
        }
      };
      try {
        assert.equal(await refused(), true);
        // Without SiteAddress the server's own name decides: nginx's
        // catch-all has none (only the loopback names pass), Apache passes
        // its ServerName; lighttpd passes the host the browser named as its
        // name unless server.name is set, so there SiteAddress alone tells.
        server.writeSetting('Config', 'SiteAddress', '');
        assert.equal(await refused(), kind !== 'lighttpd');
      } finally {
        server.writeSetting('Config', 'SiteAddress', server.origin);
        await rebinding.close();
      }
      const events = server.readLog('Family').filter((line) => line[3] === 'Admin-Host-Denied');
      assert.ok(events.length >= 1 && events.every((line) => line[4].startsWith('rebind.test')), JSON.stringify(events));
    });
  });
}

// The watch above sees what a policy refuses: a style written into the
// page is refused and reported.
describe('the watch for refusals', () => {
  const server = useServer(DEFAULT_KIND);

  test('reports an inline style', () => browser.withPage(async (page) => {
    const refusals = await watchPolicy(page);
    await page.goto(server.url('/cgi-bin/Vellumo?help'));
    const reported = page.waitForEvent('console', (message) => /Content Security Policy/i.test(message.text()));
    await page.evaluate(() => document.body.insertAdjacentHTML('beforeend', '<p style="color: red">x</p>'));
    await reported;
    assert.ok(refusals.some((text) => /style-src/.test(text)), JSON.stringify(refusals));
  }));
});
