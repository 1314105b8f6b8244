// What a person does on the program's pages in Chromium, and what they see
// there, for the walks.

// Clicks what `selector` names (a submit button, a link) and resolves with
// the response of the page it leads to, once that page has loaded.
export async function clickAndWait(page, selector) {
  const [response] = await Promise.all([page.waitForNavigation(), page.click(selector)]);
  await page.waitForLoadState('load');
  return response;
}

// Signs the book on the guestbook page that `page` shows, through its form,
// as a visitor types: name, e-mail address (left empty when not given) and
// message, then Submit. Resolves with the response to the post.
export async function signBook(page, { name, email = '', message }) {
  await page.fill('input[name=name]', name);
  await page.fill('input[name=email]', email);
  await page.fill('textarea[name=message]', message);
  return clickAndWait(page, 'input[type=submit]');
}

// The entries a guestbook or administration page shows, top to bottom: for
// each entry's table, its rows as { label: text } (Date, IP Address, Name or
// Contact, Message), as the reader sees them.
export function shownEntries(page) {
  return page.$$eval('table', (tables) => tables
    .map((table) => Object.fromEntries([...table.rows]
      .filter((row) => row.cells.length === 2)
      .map((row) => [row.cells[0].innerText.trim(), row.cells[1].innerText.trim()])))
    .filter((rows) => 'Date' in rows));
}
