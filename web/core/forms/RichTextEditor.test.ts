import { describe, expect, it } from 'vitest'
import { defineComponent, h, nextTick, ref } from 'vue'
import { flushPromises, mount } from '@vue/test-utils'
import RichTextEditor from './RichTextEditor.vue'

function host(initial: string) {
  const value = ref(initial)
  const wrapper = mount(
    defineComponent({
      setup: () => () =>
        h(RichTextEditor, {
          id: 'note',
          modelValue: value.value,
          'onUpdate:modelValue': (v: string) => (value.value = v),
        }),
    }),
    { attachTo: document.body },
  )
  return { value, wrapper }
}

const content = (w: ReturnType<typeof host>['wrapper']) => w.find('#note').element as HTMLElement

describe('RichTextEditor', () => {
  it('shows the stored HTML and follows a value set from outside', async () => {
    const { value, wrapper } = host('<p>Granit <strong>Impala</strong></p>')
    await flushPromises()
    expect(content(wrapper).innerHTML).toContain('<strong>Impala</strong>')

    value.value = '<ul><li><p>Cięcie</p></li></ul>'
    await nextTick()
    expect(content(wrapper).querySelector('li')?.textContent).toBe('Cięcie')
    // Setting it from outside is not an edit: the value is not rewritten.
    expect(value.value).toBe('<ul><li><p>Cięcie</p></li></ul>')
    wrapper.unmount()
  })

  it('turns a cleared document into the empty string and a toolbar press into markup', async () => {
    const { value, wrapper } = host('<p>x</p>')
    await flushPromises()
    const editor = wrapper.findComponent(RichTextEditor).vm.editor!
    editor.commands.clearContent(true)
    await nextTick()
    expect(value.value).toBe('')

    editor.commands.setContent('<p>Blat</p>')
    editor.commands.selectAll()
    await wrapper.find('button[aria-pressed]').trigger('click')
    await nextTick()
    expect(value.value).toBe('<p><strong>Blat</strong></p>')
    wrapper.unmount()
  })
})
