// Walk: the administrator edits the spam keyword list in the browser.
//
// Still to cover once posting exists: a post holding the new word is then
// refused (see banned-word.test.mjs).
import { describe, test, before } from 'node:test';
import assert from 'node:assert/strict';
import { useServer } from '../harness/server.mjs';
import { useBrowser } from '../harness/browser.mjs';
import { get } from '../harness/http.mjs';
import { saveScreenshot } from '../harness/screenshots.mjs';

describe('the keyword list editor', () => {
  const server = useServer();
  const browser = useBrowser();
  const book = (query = '') => server.url(`/cgi-bin/Vellumo?book=Family${query}`);

  before(async () => {
    assert.equal((await get(book('&confirm=yes'))).status, 200);
  });

  test('saves the list byte for byte with CR LF line ends', () => browser.withPage(async (page) => {
    await page.goto(book('&admin&keywords'));
    const shown = await page.inputValue('textarea[name=text]');
    assert.equal(shown, 'cialis\nhydrocodone\nprozac\nphentermine\nviagra\nvidocin\n');
    await saveScreenshot(page, 'keywords');

    await page.fill('textarea[name=text]', `${shown}casino\n`);
    await page.click('input[type=submit]');
    await page.waitForLoadState('load');
    assert.match(await page.textContent('h2'), /Guestbook Administration/);
    // Browsers send a text box's lines with CR LF, and the file keeps them.
    assert.equal(server.readProgramFile('Vellumo-keywords.txt').toString('latin1'),
      'cialis\r\nhydrocodone\r\nprozac\r\nphentermine\r\nviagra\r\nvidocin\r\ncasino\r\n');
  }));

  test.todo('a post holding the new word is refused');
});
