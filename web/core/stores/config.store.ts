import { defineStore } from 'pinia'
import { ref } from 'vue'

export const LAYOUT_CONFIG_KEY = 'config_undefined'

export type LayoutConfig = Record<string, unknown>

export function defaultLayoutConfig(): LayoutConfig {
  return {
    general: { mode: 'light', primaryColor: '#50CD89', layout: 'dark-sidebar', iconsType: 'duotone' },
    header: { display: true, default: { container: 'fluid', fixed: { desktop: true, mobile: true } } },
    sidebar: { display: true, default: { minimize: { desktop: { enabled: true, default: false, hoverable: true } } } },
    toolbar: { display: true, container: 'fluid', fixed: { desktop: false, mobile: false } },
    pageTitle: { display: true, breadcrumb: true, direction: 'column' },
    content: { container: 'fluid' },
    footer: { display: true, container: 'fluid', fixed: { desktop: false, mobile: false } },
    scrolltop: { display: true },
  }
}

const UNSAFE_KEYS = new Set(['__proto__', 'constructor', 'prototype'])

function isPlainObject(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v)
}

/** Deep merge of stored overrides over defaults; prototype keys are skipped. */
export function mergeConfig(base: LayoutConfig, over: unknown): LayoutConfig {
  const out: LayoutConfig = { ...base }
  if (!isPlainObject(over)) return out
  for (const [k, v] of Object.entries(over)) {
    if (UNSAFE_KEYS.has(k)) continue
    out[k] = isPlainObject(v) && isPlainObject(out[k]) ? mergeConfig(out[k] as LayoutConfig, v) : v
  }
  return out
}

export function getByPath(obj: unknown, path: string): unknown {
  let cur: unknown = obj
  for (const part of path.split('.')) {
    if (!isPlainObject(cur)) return undefined
    cur = cur[part]
  }
  return cur
}

function setByPath(obj: LayoutConfig, path: string, value: unknown): void {
  const parts = path.split('.')
  if (parts.some((p) => UNSAFE_KEYS.has(p))) return
  let cur: LayoutConfig = obj
  for (const part of parts.slice(0, -1)) {
    if (!isPlainObject(cur[part])) cur[part] = {}
    cur = cur[part] as LayoutConfig
  }
  cur[parts[parts.length - 1]] = value
}

/** The frame's layout configuration with stored overrides. */
export const useConfigStore = defineStore('config', () => {
  const config = ref<LayoutConfig>(defaultLayoutConfig())
  let initial: LayoutConfig = defaultLayoutConfig()

  function getLayoutConfig<T = unknown>(path: string, defaultValue?: T): T {
    const v = getByPath(config.value, path)
    return (v === undefined ? defaultValue : v) as T
  }
  function setLayoutConfigProperty(path: string, value: unknown) {
    setByPath(config.value, path, value)
    localStorage.setItem(LAYOUT_CONFIG_KEY, JSON.stringify(config.value))
  }
  function resetLayoutConfig() {
    config.value = structuredClone(initial)
  }
  function overrideLayoutConfig() {
    let stored: unknown = null
    try {
      stored = JSON.parse(localStorage.getItem(LAYOUT_CONFIG_KEY) ?? 'null')
    } catch {
      stored = null // only this client writes it; a broken value is ignored
    }
    initial = mergeConfig(defaultLayoutConfig(), stored)
    config.value = structuredClone(initial)
  }

  return { config, getLayoutConfig, setLayoutConfigProperty, resetLayoutConfig, overrideLayoutConfig }
})
