// Hooks for the mobile native shell. The shell announces itself with a global
// bridge object; in the desktop host or a browser nothing here runs.
import type { Router } from 'vue-router'
import { isDesktopHost } from '@/core/host'

export interface MobileShellBridge {
  platform?: string
  onBackButton?(handler: () => void): void
  minimize?(): void
  onDeepLink?(handler: (path: string) => void): void
}

declare global {
  interface Window {
    __KELVANE_MOBILE__?: MobileShellBridge
  }
}

export function isMobileShell(): boolean {
  return !isDesktopHost() && typeof window !== 'undefined' && !!window.__KELVANE_MOBILE__
}

export function runMobileShellHooks(router: Router): void {
  if (!isMobileShell()) return
  const shell = window.__KELVANE_MOBILE__!
  document.documentElement.classList.add('native-app')
  shell.onBackButton?.(() => {
    if (window.history.length > 1) router.back()
    else shell.minimize?.()
  })
  shell.onDeepLink?.((path) => {
    if (path.startsWith('/')) void router.push(path).catch(() => undefined)
  })
}
