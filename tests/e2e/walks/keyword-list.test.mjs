// Walk: the administrator edits the spam keyword list in the browser, and a
// visitor's post holding the new word is then refused, under every server.
import { describe, test, before } from 'node:test';
import assert from 'node:assert/strict';
import { DEFAULT_KIND, serverKinds, useServer } from '../harness/server.mjs';
import { useBrowser } from '../harness/browser.mjs';
import { createBook, postEntry } from '../harness/http.mjs';
import { clickAndWait } from '../harness/pages.mjs';
import { saveScreenshot } from '../harness/screenshots.mjs';

// One browser for the file; each test's pages have contexts of their own.
const browser = useBrowser();

for (const kind of serverKinds()) {
  describe(`the keyword list editor under ${kind}`, () => {
    const server = useServer(kind);
    const book = (query = '') => server.url(`/cgi-bin/Vellumo?book=Family${query}`);

    before(async () => {
      assert.equal((await createBook(server, 'Family')).status, 200);
      server.writeSetting('Config', 'SleepDelay', '0');
      // The visitor's post is a script's, sent the moment the page is had.
      server.writeSetting('Config', 'MinFillSeconds', '0');
    });

    test('saves the list byte for byte with CR LF line ends', () => browser.withPage(async (page) => {
      await page.goto(book('&admin'));
      await clickAndWait(page, 'text=Setup');
      await clickAndWait(page, 'text=Edit Spam Keywords');
      const shown = await page.inputValue('textarea[name=text]');
      assert.equal(shown, 'cialis\nhydrocodone\nprozac\nphentermine\nviagra\nvidocin\nvicodin\n');
      if (kind === DEFAULT_KIND) await saveScreenshot(page, 'keywords');

      await page.fill('textarea[name=text]', `${shown}casino\n`);
      await clickAndWait(page, 'input[type=submit]');
      assert.match(await page.textContent('h2'), /Guestbook Administration/);
      // Browsers send a text box's lines with CR LF, and the file keeps them.
      assert.equal(server.readProgramFile('Vellumo-keywords.txt').toString('latin1'),
        'cialis\r\nhydrocodone\r\nprozac\r\nphentermine\r\nviagra\r\nvidocin\r\nvicodin\r\ncasino\r\n');
    }));

    test('a post holding the new word is refused', async () => {
      const answer = await postEntry(book(), { name: 'Eve', message: 'Visit our Casino tonight' }, { from: '127.0.0.3' });
      assert.equal(answer.status, 406);
      assert.match(answer.text, /Banned word or phrase "casino" detected/);
      assert.deepEqual(server.readLog('Family').at(-1).slice(2, 5), ['127.0.0.3', 'Keyword-Blocked-IP', 'casino']);
      assert.deepEqual(server.readRecords('Family').map((r) => r.name), ['Vellumo author']);
    });
  });
}
