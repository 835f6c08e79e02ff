// The one toast service of the client. Showing a toast never throws: a failure
// to show one must not break the action that asked for it.
import { toast as toastify, type ToastOptions } from 'vue3-toastify'

export type ToastKind = 'error' | 'success' | 'info' | 'warning'

export const TOAST_PLUGIN_OPTIONS = {
  position: 'top-center',
  transition: 'slide',
  hideProgressBar: false,
  closeButton: false,
  autoClose: 3000,
  newestOnTop: true,
  limit: 6,
} as const

function show(kind: ToastKind, message: string, ms?: number, options?: ToastOptions): void {
  try {
    toastify[kind](message, { autoClose: ms ?? 3000, ...options })
  } catch (err) {
    console.warn('[toast] could not show a toast', err)
  }
}

export const toast = {
  error: (message: string, ms?: number, options?: ToastOptions) => show('error', message, ms, options),
  success: (message: string, ms?: number, options?: ToastOptions) => show('success', message, ms, options),
  info: (message: string, ms?: number, options?: ToastOptions) => show('info', message, ms, options),
  warning: (message: string, ms?: number, options?: ToastOptions) => show('warning', message, ms, options),
  show,
}

export default toast
