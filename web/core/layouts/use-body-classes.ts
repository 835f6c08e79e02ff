import { onBeforeUnmount, onMounted } from 'vue'
import { useBodyStore } from '@/core/stores/body.store'

/** Puts marker classes on the body while the calling layout is mounted. */
export function useBodyClasses(classes: string[], options: { clear?: boolean } = {}) {
  const body = useBodyStore()
  onMounted(() => {
    if (options.clear) body.clearBody()
    for (const c of classes) body.addBodyClassname(c)
  })
  onBeforeUnmount(() => {
    for (const c of classes) body.removeBodyClassName(c)
  })
}
