import { describe, expect, it, vi } from 'vitest'
import { defineComponent, h, ref } from 'vue'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import axios from 'axios'
import FileUploader from './FileUploader.vue'

describe('FileUploader with v-model', () => {
  it('keeps every file of one choice and marks each done when its upload answers', async () => {
    setActivePinia(createPinia())
    let n = 0
    vi.spyOn(axios, 'post').mockImplementation(async () => ({
      data: { preview_url: `http://x/p${++n}.png`, size: 10, extension: 'png' },
    }))
    type Entry = {
      uuid: string
      name: string
      progress: number
      status: 'uploading' | 'done' | 'error'
      preview_url?: string
    }
    const files = ref<Entry[]>([])
    const Host = defineComponent({
      setup: () => () =>
        h(FileUploader, { modelValue: files.value, 'onUpdate:modelValue': (v: Entry[]) => (files.value = v) }),
    })
    const wrapper = mount(Host)
    const input = wrapper.find('input[type=file]')
    const chosen = [
      new File(['a'], 'front.png', { type: 'image/png' }),
      new File(['b'], 'side.png', { type: 'image/png' }),
    ]
    Object.defineProperty(input.element, 'files', { value: chosen, configurable: true })
    await input.trigger('change')
    await flushPromises()
    expect(files.value.map((f) => [f.name, f.status])).toEqual([
      ['front.png', 'done'],
      ['side.png', 'done'],
    ])
    expect(files.value.every((f) => f.preview_url?.startsWith('http://x/p'))).toBe(true)
  })
})
