import type { Directive, DirectiveBinding } from 'vue'
import { usePermissionsStore } from '@/core/stores/permissions.store'

function apply(el: HTMLElement, binding: DirectiveBinding<string>): void {
  const [module, action] = String(binding.value ?? '').split(':')
  const allowed = usePermissionsStore().hasPermission(module ?? '', action ?? '')
  if (binding.modifiers.disable) {
    if (allowed) {
      el.removeAttribute('disabled')
      el.classList.remove('disabled')
      el.style.pointerEvents = ''
      el.style.opacity = ''
    } else {
      el.setAttribute('disabled', '')
      el.classList.add('disabled')
      el.style.pointerEvents = 'none'
      el.style.opacity = '0.5'
    }
    return
  }
  el.style.display = allowed ? '' : 'none'
}

/** `v-permission="'orders:create'"` hides, `v-permission.disable` disables a refused element. */
export const permissionDirective: Directive<HTMLElement, string> = {
  mounted: apply,
  updated: apply,
}
