/**
 * The one e-mail address rule of the client; the server checks the same rule
 * (server/src/core/text/email.cpp), so an address the client accepts is never
 * refused there. Both are tested against server/tests/fixtures/email_addresses.json.
 *
 * local@domain where there is exactly one "@" with both sides non-empty; no blank,
 * control character (C0, DEL, C1), no-break space or any of ( ) < > [ ] \ , ; : ";
 * the local part neither starts nor ends with "." nor holds ".."; the domain has at
 * least two dot-separated labels of ASCII letters, digits, "-" or non-ASCII letters,
 * none empty or starting or ending with "-". Length limits are the form's own.
 */
import type { Message, TestConfig } from 'yup'

const FORBIDDEN_ASCII = new Set('()<>[]\\,;:"')

function forbidden(codePoint: number, char: string): boolean {
  if (codePoint <= 0x20 || codePoint === 0x7f) return true
  if (codePoint >= 0x80 && codePoint <= 0xa0) return true
  return codePoint < 0x80 && FORBIDDEN_ASCII.has(char)
}

function validLabel(label: string): boolean {
  if (label === '' || label.startsWith('-') || label.endsWith('-')) return false
  for (const char of label) {
    const cp = char.codePointAt(0) ?? 0
    if (cp >= 0x80) continue
    if (!/[A-Za-z0-9-]/.test(char)) return false
  }
  return true
}

export function isValidEmail(email: string): boolean {
  const at = email.indexOf('@')
  if (at <= 0 || at === email.length - 1 || email.indexOf('@', at + 1) !== -1) return false
  for (const char of email) {
    if (forbidden(char.codePointAt(0) ?? 0, char)) return false
  }
  const local = email.slice(0, at)
  if (local.startsWith('.') || local.endsWith('.') || local.includes('..')) return false
  const labels = email.slice(at + 1).split('.')
  return labels.length >= 2 && labels.every(validLabel)
}

/** The rule as a yup test: `.test(emailFormat('…'))`; an empty value passes (`required` speaks for it). */
export function emailFormat(message: Message): TestConfig<string | undefined> {
  return { name: 'email', message, test: (value) => !value || isValidEmail(value) }
}
