import { readOutbox, type RunningServer } from './server'

export { readOutbox }

/** The newest run of `digits` digits in the last mail to `to` (one-time codes). */
export function lastCode(server: RunningServer, to: string, digits = 6): string {
  const mails = readOutbox(server, to)
  if (!mails.length) throw new Error(`no mail to ${to} in the outbox`)
  const text = `${mails[mails.length - 1].subject}\n${mails[mails.length - 1].body}`
  const m = new RegExp(`\\b(\\d{${digits}})\\b`).exec(text)
  if (!m) throw new Error(`no ${digits}-digit code in the last mail to ${to}`)
  return m[1]
}
