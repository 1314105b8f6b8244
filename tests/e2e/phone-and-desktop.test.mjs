// The program's pages as a phone (390 px wide, honouring the pages' viewport)
// and a desktop (1280 px) show them, in Chromium under lighttpd: every page
// is laid out in standards mode and read in the character set it declares;
// on the phone none scrolls sideways and entry text stays a readable size;
// the guestbook page follows the reader's dark or light preference; and 8-bit
// text, stored as windows-1252 bytes, comes back as the characters typed.
// The pictures in docs/screenshots/ named by page and width come from here
// (VELLUMO_SCREENSHOTS=1).
import { describe, test, before } from 'node:test';
import assert from 'node:assert/strict';
import { useServer } from './harness/server.mjs';
import { useBrowser } from './harness/browser.mjs';
import { createBook, get, postEntry } from './harness/http.mjs';
import { shownEntries, signBook } from './harness/pages.mjs';
import { saveScreenshot } from './harness/screenshots.mjs';

const PHONE = { viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true };
const DESKTOP = { viewport: { width: 1280, height: 800 } };
const LIGHT_PAPER = 'rgb(251, 247, 238)';

// Entries left by visitors before the browser comes: a long address and a
// long word that must wrap on a phone, and 8-bit text posted as the bytes a
// windows-1252 page sends ("\x80" is the euro sign there).
const VISITORS = [
  { from: '127.0.0.2', name: 'Ann Lindqvist', email: 'ann@example.org', message: 'Lovely to see the old photos again.\nSee you all in June!' },
  { from: '127.0.0.3', name: 'Bob', email: '', message: 'The album: https://example.org/albums/summer-2026/family-reunion-at-the-lake/day-two/IMG_20260714_183005.jpg and a word that never ends: Donaudampfschifffahrtsgesellschaftskapitaenswitwenrentenversicherung' },
  { from: '127.0.0.4', name: 'Zo\xEB', email: '', message: 'Gr\xFC\xDFe, caf\xE9 au lait for 2 \x80.' },
];

// What the page's document says of itself, and how wide it is laid out.
function layoutOf(page) {
  return page.evaluate(() => ({
    compatMode: document.compatMode,
    characterSet: document.characterSet,
    scrollWidth: document.documentElement.scrollWidth,
    clientWidth: document.documentElement.clientWidth,
    innerWidth: window.innerWidth,
  }));
}

// The smallest computed font size, in pixels, of the text in the entries'
// cells, labels and values.
function smallestEntryFontSize(page) {
  return page.$$eval('table[bordercolor]', (tables) => Math.min(...tables
    .filter((table) => table.rows[0]?.cells[0]?.innerText.trim() === 'Date')
    .flatMap((table) => [...table.querySelectorAll('td')])
    .map((cell) => parseFloat(getComputedStyle(cell).fontSize))));
}

describe('pages on a phone and on a desktop, in Chromium', () => {
  const server = useServer();
  const browser = useBrowser();
  const book = (query = '') => server.url(`/cgi-bin/Vellumo?book=Family${query}`);

  // Every page the administrator and the visitors see, by the name of its
  // pictures (none for the editor and the error pages). The error page of an
  // offline book links the book's style sheet; one refused at start-up, before
  // any book is known, links none.
  const PAGES = [
    { name: 'guestbook', path: () => book() },
    { name: 'administration', path: () => book('&admin&pos=last') },
    { name: 'setup', path: () => book('&admin&setup') },
    { name: 'keywords', path: () => book('&admin&keywords'), noPicture: true },
    { name: 'help', path: () => server.url('/cgi-bin/Vellumo?help') },
    { name: 'error', path: () => server.url('/cgi-bin/Vellumo?book=Closed'), noPicture: true, status: 503 },
    { name: 'start-up error', path: () => server.url('/cgi-bin/Vellumo?book=No%21Such%21Book'), noPicture: true, unstyled: true, status: 400 },
  ];

  before(async () => {
    for (const name of ['Family', 'Closed']) assert.equal((await createBook(server, name)).status, 200);
    server.writeSetting('Closed', 'Locked', 'True');
    server.writeSetting('Config', 'MinFillSeconds', '0');
    for (const { from, ...fields } of VISITORS) {
      assert.equal((await postEntry(book(), fields, { from })).status, 200);
    }
  });

  test('the header line and the page declare windows-1252, and the browser reads it so', () => browser.withPage(async (page) => {
    const answer = await get(book());
    assert.equal(answer.headers['content-type'], 'text/html; charset=windows-1252');
    assert.match(answer.text, /^<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="windows-1252">\n<meta name="viewport" content="width=device-width, initial-scale=1">\n/);
    for (const { name, path, status = 200 } of PAGES) {
      const response = await page.goto(path());
      assert.equal(response.status(), status, name);
      const layout = await layoutOf(page);
      assert.equal(layout.compatMode, 'CSS1Compat', name);
      assert.equal(layout.characterSet, 'windows-1252', name);
    }
  }));

  test('8-bit text typed into the form is stored as windows-1252 bytes and shown as typed', () => browser.withPage(async (page) => {
    await page.goto(book());
    // The visitor's entry of 8-bit bytes shows its characters.
    const zoe = (await shownEntries(page)).find((entry) => entry.Name === 'Zo\u00EB');
    assert.ok(zoe, 'the entry with 8-bit text is shown');
    assert.equal(zoe.Message, 'Gr\u00FC\u00DFe, caf\u00E9 au lait for 2 \u20AC.');

    const typed = { name: 'J\u00FCrgen Gro\u00DF', message: 'Gr\u00FC\u00DFe aus K\u00F6ln \u2013 sch\u00F6n war\u2019s, 5 \u20AC!' };
    assert.equal((await signBook(page, typed)).status(), 200);
    const record = server.readRecords('Family').at(-1);
    // The record reader gives each byte as one character: the bytes of the
    // windows-1252 text ("\x96" the dash, "\x92" the apostrophe, "\x80" the euro).
    assert.equal(record.name, 'J\xFCrgen Gro\xDF');
    assert.equal(record.message, 'Gr\xFC\xDFe aus K\xF6ln \x96 sch\xF6n war\x92s, 5 \x80!');
    const top = (await shownEntries(page))[0];
    assert.equal(top.Name, typed.name);
    assert.equal(top.Message, typed.message);
  }));

  test('on a phone no page scrolls sideways and entry text stays readable', () => browser.withPage(async (page) => {
    for (const { name, path, noPicture } of PAGES) {
      await page.goto(path());
      const layout = await layoutOf(page);
      // The viewport line makes the page as wide as the phone, not 980 px;
      // a page wider than that would make the phone zoom out to show it all,
      // and the window would grow with it.
      assert.equal(layout.clientWidth, 390, name);
      assert.equal(layout.innerWidth, 390, `${name}: zoomed out to ${layout.innerWidth} px`);
      assert.ok(layout.scrollWidth <= layout.innerWidth,
        `${name}: ${layout.scrollWidth} px of page in a window of ${layout.innerWidth} px`);
      if (name === 'guestbook' || name === 'administration') {
        const smallest = await smallestEntryFontSize(page);
        assert.ok(smallest >= 14, `${name}: text of ${smallest} px`);
      }
      if (name === 'administration') {
        // The Lock button's small form stands in the record menu's rows
        // like the links beside it.
        const middle = (box) => box.y + box.height / 2;
        const lock = await page.locator("form.inline input[value=Lock]").boundingBox();
        const setup = await page.locator('div.menu a', { hasText: 'Setup' }).boundingBox();
        assert.ok(Math.abs(middle(lock) - middle(setup)) < 8, 'Lock stands in a row of the menu');
      }
      if (!noPicture) await saveScreenshot(page, `${name}-390`);
    }
  }, PHONE));

  test('on a desktop the tables keep the width the book gives them', () => browser.withPage(async (page) => {
    for (const { name, path, noPicture, unstyled } of PAGES) {
      await page.goto(path());
      const layout = await layoutOf(page);
      assert.ok(layout.scrollWidth <= layout.innerWidth, name);
      if (['guestbook', 'administration', 'setup', 'keywords'].includes(name)) {
        const widths = await page.$$eval('table[bordercolor]', (tables) => tables.map((t) => t.getBoundingClientRect().width));
        assert.ok(widths.length > 0, name);
        for (const width of widths) assert.equal(width, 600, name);
      }
      if (!unstyled) {
        const paper = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
        assert.equal(paper, LIGHT_PAPER, name);
      }
      if (!noPicture) await saveScreenshot(page, `${name}-1280`);
    }
  }, DESKTOP));

  test('the guestbook page follows a dark colour scheme', async () => {
    for (const [width, options] of [['390', PHONE], ['1280', DESKTOP]]) {
      await browser.withPage(async (page) => {
        await page.goto(book());
        const colours = await page.evaluate(() => {
          const luminance = (colour) => {
            const [r, g, b] = colour.match(/\d+/g).map(Number);
            return (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255;
          };
          const cell = document.querySelector('table[bordercolor] td.cellback:last-child');
          return {
            paper: luminance(getComputedStyle(document.body).backgroundColor),
            ink: luminance(getComputedStyle(document.body).color),
            cell: luminance(getComputedStyle(cell).backgroundColor),
            cellInk: luminance(getComputedStyle(cell).color),
            scrollWidth: document.documentElement.scrollWidth,
            innerWidth: window.innerWidth,
          };
        });
        assert.ok(colours.paper < 0.2 && colours.cell < 0.25, `${width}: dark paper and cells`);
        assert.ok(colours.ink > 0.7 && colours.cellInk > 0.7, `${width}: light text`);
        assert.ok(colours.scrollWidth <= colours.innerWidth, width);
        await saveScreenshot(page, `guestbook-${width}-dark`);
      }, { ...options, colorScheme: 'dark' });
    }
  });
});
