import { beforeEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h, ref } from 'vue'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import axios from 'axios'
import FileUploader from './FileUploader.vue'

vi.mock('axios', async (original) => {
  const actual = await original<typeof import('axios')>()
  return { default: { ...actual.default, post: vi.fn(), isAxiosError: actual.default.isAxiosError } }
})

interface Entry {
  uuid: string
  name: string
  progress: number
  status: 'uploading' | 'done' | 'error'
  size?: number
}

// The widget under a parent's v-model, as the forms use it.
function host() {
  const value = ref<Entry[]>([])
  const wrapper = mount(
    defineComponent({
      setup: () => () =>
        h(FileUploader, {
          modelValue: value.value,
          'onUpdate:modelValue': (v: Entry[]) => (value.value = v),
        }),
    }),
  )
  return { value, wrapper }
}

describe('FileUploader under v-model', () => {
  beforeEach(() => setActivePinia(createPinia()))

  it('marks the parent entry done once the upload answers', async () => {
    vi.mocked(axios.post).mockResolvedValue({ data: { size: 5, extension: 'png', preview_url: '/p.png' } })
    const { value, wrapper } = host()
    const input = wrapper.find('input[type="file"]')
    Object.defineProperty(input.element, 'files', { value: [new File(['hello'], 'a.png', { type: 'image/png' })] })
    await input.trigger('change')
    await flushPromises()
    expect(value.value).toHaveLength(1)
    expect(value.value[0]).toMatchObject({ name: 'a.png', status: 'done', size: 5 })
  })
})
