// State of the personal preferences form: loaded values, the edited copy,
// the unsaved-changes count and the save that updates the rest of the client.
import { computed, reactive, ref } from 'vue'
import { runTryCatch } from '@/core/api'
import { LOCALES, setLocale, trans } from '@/core/i18n'
import { toast } from '@/core/toast'
import { useAuthStore } from '@/core/stores/auth.store'
import { useThemeStore } from '@/core/stores/theme.store'
import { settingsProvider } from '../settings.provider'
import {
  countUnsavedChanges,
  localeForLanguage,
  withDefaults,
  type ThemeChoice,
  type UserSettings,
} from '../utils/app-settings.utils'

export function useUserSettingsForm() {
  const auth = useAuthStore()
  const theme = useThemeStore()
  const loaded = ref<UserSettings>(withDefaults(null, theme.mode))
  const form = reactive<UserSettings>({ ...loaded.value })
  const isLoaded = ref(false)
  const loadFailed = ref(false)
  const saving = ref(false)

  const unsaved = computed(() => countUnsavedChanges(loaded.value, form))
  const dirty = computed(() => unsaved.value > 0)

  async function load(): Promise<void> {
    await runTryCatch({
      tryCallback: async () => {
        const answer = await settingsProvider.getUserSettings()
        loaded.value = withDefaults(answer, theme.mode)
        Object.assign(form, loaded.value)
        isLoaded.value = true
        loadFailed.value = false
      },
      catchCallback: () => {
        loadFailed.value = true
        toast.error(trans('settings.preferences.load-failed'), 4000)
      },
    })
  }

  /** A theme is shown at once, before it is saved. */
  function chooseTheme(choice: ThemeChoice): void {
    form.theme = choice
    theme.setThemeMode(choice)
  }

  function restore(): void {
    Object.assign(form, loaded.value)
    theme.setThemeMode(loaded.value.theme)
  }

  async function save(): Promise<void> {
    if (saving.value || !dirty.value || !isLoaded.value) return
    saving.value = true
    await runTryCatch({
      tryCallback: async () => {
        const answer = await settingsProvider.saveUserSettings({ ...form })
        loaded.value = withDefaults({ ...form, ...answer }, form.theme)
        Object.assign(form, loaded.value)
        auth.user = {
          ...auth.user,
          default_currency: loaded.value.default_currency,
          language: loaded.value.language,
          timezone: loaded.value.timezone,
          theme: loaded.value.theme,
        }
        await setLocale(
          localeForLanguage(
            loaded.value.language,
            LOCALES.map((l) => l.code),
          ),
        )
        toast.success(trans('settings.preferences.saved'), 3000)
      },
      catchCallback: () => toast.error(trans('settings.preferences.save-failed'), 4000),
      finalCallback: () => (saving.value = false),
    })
  }

  return { loaded, form, isLoaded, loadFailed, saving, unsaved, dirty, load, chooseTheme, restore, save }
}

export type UserSettingsForm = ReturnType<typeof useUserSettingsForm>

const FALLBACK_CURRENCIES = ['PLN', 'EUR', 'USD', 'GBP', 'CHF', 'CZK', 'SEK', 'NOK', 'DKK', 'HUF', 'RON', 'UAH']

/** Currency codes from the reference data (strings or records), else a short list. */
export function currencyCodes(reference: unknown[], ...keep: (string | null | undefined)[]): string[] {
  const codes = new Set<string>()
  for (const item of reference) {
    if (typeof item === 'string') codes.add(item)
    else if (item && typeof item === 'object') {
      const rec = item as Record<string, unknown>
      const code = rec.code ?? rec.value ?? rec.currency ?? rec.iso
      if (typeof code === 'string' && code) codes.add(code)
    }
  }
  if (!codes.size) for (const c of FALLBACK_CURRENCIES) codes.add(c)
  for (const c of keep) if (c) codes.add(c)
  return [...codes]
}
