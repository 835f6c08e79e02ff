import { describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'

const toastError = vi.hoisted(() => vi.fn())
vi.mock('@/core/toast', () => ({ toast: { error: toastError, success: vi.fn(), info: vi.fn(), warning: vi.fn() } }))

const provider = vi.hoisted(() => ({ getNotificationSettings: vi.fn(), saveNotificationSetting: vi.fn() }))
vi.mock('../../security.provider', () => ({ securityProvider: provider }))

import SecurityEmailsSection from './SecurityEmailsSection.vue'

const groups = [
  {
    key: 'security',
    label: 'Bezpieczeństwo',
    events: [
      { key: 'new_sign_in', label: 'Nowe logowanie', email_enabled: true, push_enabled: false, always_on: false },
      { key: 'password_changed', label: 'Zmiana hasła', email_enabled: true, push_enabled: true, always_on: true },
      { key: 'api_key_created', label: 'Nowy klucz API', email_enabled: true, push_enabled: false, always_on: false },
    ],
  },
  {
    key: 'summaries',
    label: 'Podsumowania',
    events: [
      {
        key: 'weekly_digest',
        label: 'Tygodniowe podsumowanie',
        email_enabled: false,
        push_enabled: true,
        always_on: false,
      },
      {
        key: 'daily_digest',
        label: 'Dzienne podsumowanie',
        email_enabled: false,
        push_enabled: false,
        always_on: false,
      },
    ],
  },
]

function mountSection() {
  provider.getNotificationSettings.mockResolvedValue({ groups: structuredClone(groups) })
  return mount(SecurityEmailsSection, { global: { stubs: { RouterLink: { template: '<a><slot /></a>' } } } })
}

describe('security e-mails', () => {
  it('lists the security events and the weekly digest; locked events have no switch', async () => {
    const w = mountSection()
    await flushPromises()
    const text = w.text()
    // Events are named by code and translated here; an unknown code keeps the server's text.
    expect(text).toContain('Sign-in from a new device')
    expect(text).not.toContain('Nowe logowanie')
    expect(text).toContain('Weekly summary')
    expect(text).toContain('Nowy klucz API')
    expect(text).not.toContain('Dzienne podsumowanie')
    expect(w.findAll('input[type="checkbox"]')).toHaveLength(3)
  })

  it('saves a toggle with the event’s push value, and flips it back when the save fails', async () => {
    const w = mountSection()
    await flushPromises()
    const digest = w.get('#sec-notify-weekly_digest')

    provider.saveNotificationSetting.mockResolvedValueOnce({ groups })
    await digest.setValue(true)
    await flushPromises()
    expect(provider.saveNotificationSetting).toHaveBeenLastCalledWith('weekly_digest', true, true)
    expect((digest.element as HTMLInputElement).checked).toBe(true)

    provider.saveNotificationSetting.mockRejectedValueOnce({ message: 'server-error' })
    await digest.setValue(false)
    await flushPromises()
    expect(provider.saveNotificationSetting).toHaveBeenLastCalledWith('weekly_digest', false, true)
    expect((digest.element as HTMLInputElement).checked).toBe(true)
    expect(toastError).toHaveBeenCalledTimes(1)
  })
})
