import { describe, expect, it } from 'vitest'
import { isBlankHtml, sanitizeRichText } from './rich-text'

describe('rich text', () => {
  it.each([
    ['', true],
    ['<p></p><p><br></p>', true],
    ['<p>&nbsp;</p>', true],
    ['<p>\u00a0 </p>', true],
    ['<p>a</p>', false],
    ['<p><img src="x.png"></p>', false],
  ])('%j is blank: %s', (html, blank) => expect(isBlankHtml(html)).toBe(blank))

  it('keeps formatting and drops script, handlers and javascript links', () => {
    const out = sanitizeRichText(
      '<p onclick="x()">a<script>alert(1)</script><a href="javascript:alert(1)">l</a><b>b</b></p>',
    )
    expect(out).toBe('<p>a<a>l</a><b>b</b></p>')
  })
})
