// Walk: the administrator edits the spam keyword list in the browser.
//
// To cover, once the list editors exist: the browser at 127.0.0.1 opens
// ?admin&keywords&book=Family, adds a word to the text box and saves;
// Vellumo-keywords.txt (server.readProgramFile) holds the new list byte for
// byte with CR LF line ends, and a post holding the new word is then refused
// (see banned-word.test.mjs). Screenshot: saveScreenshot(page, 'keywords').
import { describe, test } from 'node:test';

describe('the keyword list editor', () => {
  test.todo('saves the list, and the new word is refused in a post');
});
