import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import { defineComponent, reactive } from 'vue'
import StageKindFields from './StageKindFields.vue'

// The parent owns the values, as the stage dialogs do.
function host(withFlags = true) {
  const state = reactive({
    kind: 'generic' as const as string,
    settings: { show_measurement: true } as Record<string, boolean>,
    isFinal: false,
    isCancelled: false,
  })
  const Host = defineComponent({
    components: { StageKindFields },
    setup: () => ({ state, withFlags }),
    template: `<StageKindFields v-model:kind="state.kind" v-model:settings="state.settings"
      v-model:is-final="state.isFinal" v-model:is-cancelled="state.isCancelled" id-prefix="t" :with-flags="withFlags" />`,
  })
  return { wrapper: mount(Host), state }
}

describe('stage kind fields', () => {
  it('a new kind starts from its default settings', async () => {
    const { wrapper, state } = host()
    await wrapper.get('#t-kind').setValue('measurement')
    expect(state.kind).toBe('measurement')
    expect(state.settings).toEqual({ require_all_items: true, require_photo: false, allow_extra_entries: true })
    await wrapper.get('#t-require_photo').setValue(true)
    expect(state.settings.require_photo).toBe(true)
  })

  it('completing and cancelling exclude each other', async () => {
    const { wrapper, state } = host()
    await wrapper.get('#t-final').setValue(true)
    expect([state.isFinal, state.isCancelled]).toEqual([true, false])
    await wrapper.get('#t-cancel').setValue(true)
    expect([state.isFinal, state.isCancelled]).toEqual([false, true])
  })

  it('offers the flags only when asked', () => {
    expect(host(false).wrapper.find('#t-final').exists()).toBe(false)
  })
})
