# bash completion for raravoz-index: its options, picture files and folders.

_raravoz_index() {
    local cur prev words cword split
    _init_completion -s || return

    case $prev in
        -c | --columns | -b | --border | -s | --size | -p | --patterns | \
            --background-color | --text-color)
            return
            ;;
        --title)
            return
            ;;
        --order)
            COMPREPLY=($(compgen -W "name date" -- "$cur"))
            return
            ;;
        # BEGIN thumbnails
        -j | --jobs)
            return
            ;;
        # END thumbnails
        --background-picture)
            _filedir '@(gif|jpg|jpeg|png|bmp|webp|GIF|JPG|JPEG|PNG|BMP|WEBP)'
            return
            ;;
    esac
    $split && return

    # BEGIN thumbnails
    if [[ $cur == --thumbnails=* ]]; then
        return
    fi
    # END thumbnails
    if [[ $cur == -* ]]; then
        local options="--columns --border --size --no-center --show-filenames --patterns
            --background-color --text-color --background-picture --lazy --viewer --captions --order --title
            --recursive --watch --verbose
            --help --version -c -b -s -n -p -r -w -v -h"
        # BEGIN thumbnails
        options+=" --thumbnails --thumbnails= --jobs -t -j"
        # END thumbnails
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
        return
    fi
    _filedir -d
}
complete -F _raravoz_index raravoz-index
