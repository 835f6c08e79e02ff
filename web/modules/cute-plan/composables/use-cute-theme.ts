// The planner's own light or dark mode, carried by the document while one of its
// full-screen screens is mounted; the application's theme returns after the last one.
import { onBeforeUnmount, onMounted, ref } from 'vue'

const KEY = 'cute_plan_theme_mode'
let mounted = 0

function read(): 'dark' | 'light' | null {
  try {
    const v = localStorage.getItem(KEY)
    return v === 'dark' || v === 'light' ? v : null
  } catch {
    return null
  }
}

export function useCuteTheme() {
  const appDark = () => document.documentElement.getAttribute('data-bs-theme') === 'dark'
  const mode = ref<'dark' | 'light'>(read() ?? 'dark')
  let previous: string | null = null

  function apply() {
    document.documentElement.setAttribute('data-cute-plan-theme', mode.value)
    document.documentElement.setAttribute('data-bs-theme', mode.value)
  }
  function toggle() {
    mode.value = mode.value === 'dark' ? 'light' : 'dark'
    try {
      localStorage.setItem(KEY, mode.value)
    } catch {
      // storage may be unavailable; the mode still applies for this screen
    }
    apply()
  }
  onMounted(() => {
    if (mounted++ === 0) previous = document.documentElement.getAttribute('data-bs-theme')
    if (!read()) mode.value = appDark() ? 'dark' : 'light'
    apply()
  })
  onBeforeUnmount(() => {
    if (--mounted === 0) {
      document.documentElement.removeAttribute('data-cute-plan-theme')
      if (previous === null) document.documentElement.removeAttribute('data-bs-theme')
      else document.documentElement.setAttribute('data-bs-theme', previous)
    }
  })
  return { mode, toggle }
}
