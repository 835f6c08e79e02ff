import type { Directive } from 'vue'

type TooltipInstance = { dispose(): void; setContent(c: Record<string, string>): void }
type TooltipCtor = new (el: HTMLElement, options: Record<string, unknown>) => TooltipInstance
const instances = new WeakMap<HTMLElement, TooltipInstance>()

// The tooltip script is fetched on first use so it never weighs on the first screen.
let tooltipModule: Promise<{ default: TooltipCtor }> | null = null

async function attach(el: HTMLElement, title: string) {
  // @ts-expect-error the package ships no typings for its per-component builds
  tooltipModule ??= import('bootstrap/js/dist/tooltip') as Promise<{ default: TooltipCtor }>
  const { default: Tooltip } = await tooltipModule
  if (!el.isConnected) return
  instances.set(el, new Tooltip(el, { title, trigger: 'hover focus' }))
}

/** v-tooltip="'text'": a Bootstrap tooltip; the title attribute keeps it accessible meanwhile. */
export const tooltipDirective: Directive<HTMLElement, string | null | undefined> = {
  mounted(el, binding) {
    if (!binding.value) return
    el.setAttribute('title', binding.value)
    void attach(el, binding.value).catch(() => undefined)
  },
  updated(el, binding) {
    if (binding.value === binding.oldValue) return
    const t = instances.get(el)
    if (binding.value) {
      el.setAttribute('title', binding.value)
      t?.setContent({ '.tooltip-inner': binding.value })
    } else el.removeAttribute('title')
  },
  beforeUnmount(el) {
    instances.get(el)?.dispose()
    instances.delete(el)
  },
}
