import { readFileSync } from 'node:fs'
import { resolve } from 'node:path'
import { describe, expect, it } from 'vitest'
import * as yup from 'yup'
import { emailFormat, isValidEmail } from './email'

interface EmailCase {
  email: string
  valid: boolean
  why: string
}

// The same table the server's API and unit tests read.
const table = JSON.parse(
  readFileSync(resolve(__dirname, '../../../server/tests/fixtures/email_addresses.json'), 'utf8'),
) as { cases: EmailCase[] }

describe('isValidEmail', () => {
  it.each(table.cases.map((c) => [c.email, c.valid, c.why] as const))('%j → %s (%s)', (email, valid) => {
    expect(isValidEmail(email)).toBe(valid)
  })

  it('as a yup test leaves empty values to `required`', async () => {
    const schema = yup.string().trim().test(emailFormat('bad'))
    await expect(schema.validate('')).resolves.toBe('')
    await expect(schema.validate('  jan@example.pl ')).resolves.toBe('jan@example.pl')
    await expect(schema.validate('a<b@example.com')).rejects.toThrow('bad')
  })
})
