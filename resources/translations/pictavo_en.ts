<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>text</name>
    <message>
        <source>无法使用程序的运行目录，程序无法启动。请检查以下目录的所有者和权限：</source>
        <translation>The program cannot start because it cannot use its runtime folder. Please check the owner and permissions of these folders:</translation>
    </message>
    <message>
        <source>检测到程序不完整，请重新下载安装！</source>
        <translation>The installation is incomplete. Please download and install the program again.</translation>
    </message>
    <message>
        <source>前往官网</source>
        <translation>Visit website</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>通过管理员权限打开程序，右键菜单操作及拖拽文件功能将会失效，请重新打开再试</source>
        <translation>The program is running with administrator rights, so context-menu actions and drag and drop cannot reach it. Please reopen it and try again.</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>加载中...</source>
        <translation>Loading...</translation>
    </message>
    <message>
        <source>版本 %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>图片压缩</source>
        <translation>Compress Images</translation>
    </message>
    <message>
        <source>视频压缩</source>
        <translation>Compress Videos</translation>
    </message>
    <message>
        <source>PDF压缩</source>
        <translation>Compress PDF</translation>
    </message>
    <message>
        <source>PDF转图片</source>
        <translation>PDF to Image</translation>
    </message>
    <message>
        <source>图片转PDF</source>
        <translation>Image to PDF</translation>
    </message>
    <message>
        <source>首页</source>
        <translation>Home</translation>
    </message>
    <message>
        <source>支持PNG、JPG、BMP、TIF
格式转PDF格式</source>
        <translation>PNG, JPG, BMP and TIF
pictures to PDF</translation>
    </message>
    <message>
        <source>支持MP4、AVI、MKV、
WMV、FLV等多种视频格式</source>
        <translation>MP4, AVI, MKV,
WMV, FLV and more</translation>
    </message>
    <message>
        <source>高效压缩PDF，保障文档压缩质量</source>
        <translation>Shrink PDF files and keep them readable</translation>
    </message>
    <message>
        <source>支持PDF格式</source>
        <translation>For PDF files</translation>
    </message>
    <message>
        <source>开始转换</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>菜单</source>
        <translation>Menu</translation>
    </message>
    <message>
        <source>通用设置</source>
        <translation>General Settings</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>初始化模块失败</source>
        <translation>Failed to initialize the module</translation>
    </message>
    <message>
        <source>确认</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>：</source>
        <translation>: </translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>没有可识别的文件格式!</source>
        <translation>No file of a recognized format!</translation>
    </message>
    <message>
        <source>是否关闭客户端?</source>
        <translation>Close the program?</translation>
    </message>
    <message>
        <source>您选择的文件名或文件路径异常，请调整文件名或路径后再试</source>
        <translation>The selected file name or path cannot be used. Please change the name or path and try again.</translation>
    </message>
    <message>
        <source>不支持该文件格式</source>
        <translation>Unsupported file format</translation>
    </message>
    <message>
        <source>已存在重复文件</source>
        <translation>The file is already in the list</translation>
    </message>
    <message>
        <source>%d 个文件导入失败，请检查失败原因</source>
        <translation>%d file(s) could not be added. Please check the reasons.</translation>
    </message>
    <message>
        <source>文件路径编码无效</source>
        <translation>The file path has an invalid encoding</translation>
    </message>
    <message>
        <source>配置成功</source>
        <translation>Settings saved</translation>
    </message>
    <message>
        <source>配置保存失败，请检查数据目录是否可写</source>
        <translation>The settings could not be saved. Please check that the data folder is writable.</translation>
    </message>
    <message>
        <source>加载中</source>
        <translation>Loading</translation>
    </message>
    <message>
        <source>用户取消</source>
        <translation>Cancelled by the user</translation>
    </message>
    <message>
        <source>导出成功</source>
        <translation>Export succeeded</translation>
    </message>
    <message>
        <source>前往导出文件夹</source>
        <translation>Open output folder</translation>
    </message>
    <message>
        <source>导出失败，失败原因如下</source>
        <translation>Export failed for the following reasons</translation>
    </message>
    <message>
        <source>文件不存在：文件可能被删除/重命名/被移动到其他路径</source>
        <translation>File not found: it may have been deleted, renamed or moved</translation>
    </message>
    <message>
        <source>PDF解析异常</source>
        <translation>The PDF cannot be read</translation>
    </message>
    <message>
        <source>图片解析异常</source>
        <translation>The picture cannot be read</translation>
    </message>
    <message>
        <source>用户停止</source>
        <translation>Stopped by the user</translation>
    </message>
    <message>
        <source>用户退出</source>
        <translation>Stopped by the user</translation>
    </message>
    <message>
        <source>当前路径下无法创建文件，推荐导出至</source>
        <translation>Files cannot be created in this folder. Suggested output folder:</translation>
    </message>
    <message>
        <source>输出目录剩余空间不足，继续处理可能导致部分任务失败，推荐导出至</source>
        <translation>The output folder is low on space and some tasks may fail. Suggested output folder:</translation>
    </message>
    <message>
        <source>输出目录剩余空间不足，继续处理可能导</source>
        <translation>The output folder is low on space;</translation>
    </message>
    <message>
        <source>致部分任务失败</source>
        <translation>some tasks may fail</translation>
    </message>
    <message>
        <source>更换到推荐目录</source>
        <translation>Use suggested folder</translation>
    </message>
    <message>
        <source>继续处理</source>
        <translation>Continue</translation>
    </message>
    <message>
        <source>取消处理</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>该目录不存在</source>
        <translation>The folder does not exist</translation>
    </message>
    <message>
        <source>批量转换</source>
        <translation>Convert All</translation>
    </message>
    <message>
        <source>取消转换</source>
        <translation>Cancel conversion</translation>
    </message>
    <message>
        <source>大小</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>总页数</source>
        <translation>Pages</translation>
    </message>
    <message>
        <source>页码选择</source>
        <translation>Page selection</translation>
    </message>
    <message>
        <source>待处理</source>
        <translation>Pending</translation>
    </message>
    <message>
        <source>失败</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>错误代码：%d&#13;
错误信息：%s</source>
        <translation>Error code: %d&#13;
Error message: %s</translation>
    </message>
    <message>
        <source>上移</source>
        <translation>Move up</translation>
    </message>
    <message>
        <source>下移</source>
        <translation>Move down</translation>
    </message>
    <message>
        <source>打开输出文件目录</source>
        <translation>Open output folder</translation>
    </message>
    <message>
        <source>移除文件</source>
        <translation>Remove file</translation>
    </message>
    <message>
        <source>文件名称</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>文件名称（%d）</source>
        <translation>File name (%d)</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>操作</source>
        <translation>Actions</translation>
    </message>
    <message>
        <source>导出完成！成功%d个，失败%d个，用户取消%d个，失败原因如下</source>
        <translation>Export finished! %d succeeded, %d failed, %d cancelled by the user. Reasons:</translation>
    </message>
    <message>
        <source>导出完成！成功%d个，失败%d个，失败原因如下</source>
        <translation>Export finished! %d succeeded, %d failed. Reasons:</translation>
    </message>
    <message>
        <source>压缩图片后再生成PDF，文件更小</source>
        <translation>Compress the pictures first for a smaller PDF</translation>
    </message>
    <message>
        <source>所有页面使用相同的宽度</source>
        <translation>All pages get the same width</translation>
    </message>
    <message>
        <source>按列表顺序把所有图片合并成一个PDF文件</source>
        <translation>Put all pictures into one PDF, in list order</translation>
    </message>
    <message>
        <source>分辨率</source>
        <translation>Resolution</translation>
    </message>
    <message>
        <source>排序</source>
        <translation>Order</translation>
    </message>
    <message>
        <source>压缩品质（50%）</source>
        <translation>Compressed quality (50%)</translation>
    </message>
    <message>
        <source>普通品质（100%）</source>
        <translation>Normal quality (100%)</translation>
    </message>
    <message>
        <source>标准品质（200%）</source>
        <translation>Standard quality (200%)</translation>
    </message>
    <message>
        <source>高清品质（300%）</source>
        <translation>High quality (300%)</translation>
    </message>
    <message>
        <source>超清品质（400%）</source>
        <translation>Ultra quality (400%)</translation>
    </message>
    <message>
        <source>前%d页</source>
        <translation>First %d pages</translation>
    </message>
    <message>
        <source>后%d页</source>
        <translation>Last %d pages</translation>
    </message>
    <message>
        <source>奇数页</source>
        <translation>Odd pages</translation>
    </message>
    <message>
        <source>偶数页</source>
        <translation>Even pages</translation>
    </message>
    <message>
        <source>自定义:%s</source>
        <translation>Custom: %s</translation>
    </message>
    <message>
        <source>自定义:共%d页</source>
        <translation>Custom: %d pages in all</translation>
    </message>
    <message>
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <source>快速压缩</source>
        <translation>Quick</translation>
    </message>
    <message>
        <source>自定义压缩</source>
        <translation>Custom</translation>
    </message>
    <message>
        <source>高</source>
        <translation>High</translation>
    </message>
    <message>
        <source>中</source>
        <translation>Medium</translation>
    </message>
    <message>
        <source>低</source>
        <translation>Low</translation>
    </message>
    <message>
        <source>注: 质量参数越高,导出的文件越小,图片清晰度也会越低</source>
        <translation>Note: the higher the ratio, the smaller the file and the lower the picture sharpness</translation>
    </message>
    <message>
        <source>批量压缩</source>
        <translation>Compress All</translation>
    </message>
    <message>
        <source>取消压缩</source>
        <translation>Cancel compression</translation>
    </message>
    <message>
        <source>原文件大小</source>
        <translation>Original size</translation>
    </message>
    <message>
        <source>压缩后大小</source>
        <translation>Compressed size</translation>
    </message>
    <message>
        <source>正在执行转换操作中！</source>
        <translation>A conversion is in progress!</translation>
    </message>
    <message>
        <source>请在转换完成后再执行此操作。</source>
        <translation>Please try again when the conversion has finished.</translation>
    </message>
    <message>
        <source>无转换任务</source>
        <translation>No conversion task</translation>
    </message>
    <message>
        <source>页</source>
        <translation> pages</translation>
    </message>
    <message>
        <source>软件路径</source>
        <translation>Program folder</translation>
    </message>
    <message>
        <source>与源文件目录相同</source>
        <translation>Same as the source file</translation>
    </message>
    <message>
        <source>自定义目录</source>
        <translation>Custom folder...</translation>
    </message>
    <message>
        <source>切换将清空当前列表文件</source>
        <translation>Switching clears the current file list</translation>
    </message>
    <message>
        <source>是否确认切换至</source>
        <translation>Switch to </translation>
    </message>
    <message>
        <source>？</source>
        <translation>?</translation>
    </message>
    <message>
        <source>是否从列表中移除所有文件？</source>
        <translation>Remove all files from the list?</translation>
    </message>
    <message>
        <source>是否从列表中移除该文件？</source>
        <translation>Remove this file from the list?</translation>
    </message>
    <message>
        <source>解析失败</source>
        <translation>The picture cannot be read</translation>
    </message>
    <message>
        <source>文件压缩失败</source>
        <translation>The picture could not be compressed</translation>
    </message>
    <message>
        <source>输出大小不能小于0，请重新输入</source>
        <translation>The output size must be greater than 0. Please enter it again</translation>
    </message>
    <message>
        <source>该输出目录不存在！</source>
        <translation>This output folder does not exist!</translation>
    </message>
    <message>
        <source>按比例压缩</source>
        <translation>By ratio</translation>
    </message>
    <message>
        <source>指定像素(报考专用)</source>
        <translation>By pixel size (for application forms)</translation>
    </message>
    <message>
        <source>指定大小(报考专用)</source>
        <translation>By file size (for application forms)</translation>
    </message>
    <message>
        <source>普通压缩</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>极限压缩</source>
        <translation>Maximum</translation>
    </message>
    <message>
        <source>保证画质</source>
        <translation>Keep quality</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>联系客服</source>
        <translation>Support</translation>
    </message>
    <message>
        <source>正在添加文件：</source>
        <translation>Adding files: </translation>
    </message>
    <message>
        <source>请稍候，正在努力处理中...</source>
        <translation>Please wait, working on it...</translation>
    </message>
    <message>
        <source>文件处理完成后，在输出目录自动新建软件文件夹</source>
        <translation>Put finished files into a program folder inside the output folder</translation>
    </message>
    <message>
        <source>文档总页数： </source>
        <translation>Pages in the document: </translation>
    </message>
    <message>
        <source>页，已选中</source>
        <translation>, selected: </translation>
    </message>
    <message>
        <source>选择全部页码</source>
        <translation>All pages</translation>
    </message>
    <message>
        <source>选择前</source>
        <translation>First</translation>
    </message>
    <message>
        <source>选择后</source>
        <translation>Last</translation>
    </message>
    <message>
        <source>仅选择</source>
        <translation>Only</translation>
    </message>
    <message>
        <source>自定义</source>
        <translation>Custom</translation>
    </message>
    <message>
        <source>例如：1,3,5-7（第1页，第3页，第5-7
页）文本框无内容时，代表选择全部页码</source>
        <translation>For example: 1,3,5-7 (page 1, page 3, pages 5-7)
An empty box selects all pages</translation>
    </message>
    <message>
        <source>应用至全部文件</source>
        <translation>Apply to all files</translation>
    </message>
    <message>
        <source>选择转换功能</source>
        <translation>Choose a conversion</translation>
    </message>
    <message>
        <source>返回首页</source>
        <translation>Home</translation>
    </message>
    <message>
        <source>添加文件</source>
        <translation>Add Files</translation>
    </message>
    <message>
        <source>添加文件夹</source>
        <translation>Add Folder</translation>
    </message>
    <message>
        <source>清空</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>点击此处/将文件拖动到这里</source>
        <translation>Click here or drop files here</translation>
    </message>
    <message>
        <source>支持PNG、JPG、BMP、TIF、GIF格式</source>
        <translation>PNG, JPG, BMP, TIF and GIF files</translation>
    </message>
    <message>
        <source>右侧选择想要输出的参数</source>
        <translation>Choose the output settings on the right</translation>
    </message>
    <message>
        <source>点击&lt;转换&gt;/&lt;批量转换&gt;</source>
        <translation>Click &lt;Convert&gt; / &lt;Convert All&gt;</translation>
    </message>
    <message>
        <source>转换总进度</source>
        <translation>Overall progress</translation>
    </message>
    <message>
        <source>输出设置</source>
        <translation>Output settings</translation>
    </message>
    <message>
        <source>统一页面宽度</source>
        <translation>Same page width</translation>
    </message>
    <message>
        <source>将图片合并成一个PDF文件</source>
        <translation>Merge all pictures into one PDF</translation>
    </message>
    <message>
        <source>输出路径</source>
        <translation>Output folder</translation>
    </message>
    <message>
        <source>打开输出目录</source>
        <translation>Open output folder</translation>
    </message>
    <message>
        <source>支持JPG、PNG、BMP、GIF、TIF等多种图片格式</source>
        <translation>JPG, PNG, BMP, GIF, TIF and many more picture formats</translation>
    </message>
    <message>
        <source>输出格式</source>
        <translation>Output format</translation>
    </message>
    <message>
        <source>原格式导出</source>
        <translation>Keep original format</translation>
    </message>
    <message>
        <source>压缩模式</source>
        <translation>Compression mode</translation>
    </message>
    <message>
        <source>按像素压缩</source>
        <translation>By pixels</translation>
    </message>
    <message>
        <source>按大小压缩</source>
        <translation>By file size</translation>
    </message>
    <message>
        <source>压缩强度</source>
        <translation>Strength</translation>
    </message>
    <message>
        <source>强度越高，文件越小</source>
        <translation>Higher strength, smaller files</translation>
    </message>
    <message>
        <source>压缩比例(%)</source>
        <translation>Quality (%)</translation>
    </message>
    <message>
        <source>增加</source>
        <translation>Increase</translation>
    </message>
    <message>
        <source>减少</source>
        <translation>Decrease</translation>
    </message>
    <message>
        <source>比例越小，文件越小</source>
        <translation>Lower ratio, smaller files</translation>
    </message>
    <message>
        <source>缩放比例(%)</source>
        <translation>Scale (%)</translation>
    </message>
    <message>
        <source>输出像素</source>
        <translation>Output size in pixels</translation>
    </message>
    <message>
        <source>按输入的宽度和高度缩放图片</source>
        <translation>Scale the pictures to the width and height entered</translation>
    </message>
    <message>
        <source>宽度</source>
        <translation>Width</translation>
    </message>
    <message>
        <source>高度</source>
        <translation>Height</translation>
    </message>
    <message>
        <source>目标大小</source>
        <translation>Target size</translation>
    </message>
    <message>
        <source>大小单位</source>
        <translation>Size unit</translation>
    </message>
    <message>
        <source>输出文件不超过该大小</source>
        <translation>Output files do not exceed this size</translation>
    </message>
    <message>
        <source>压缩说明</source>
        <translation>About compression</translation>
    </message>
    <message>
        <source>查看压缩模式说明</source>
        <translation>How the compression modes work</translation>
    </message>
    <message>
        <source>大小说明</source>
        <translation>About file size</translation>
    </message>
    <message>
        <source>查看按大小压缩说明</source>
        <translation>How compression by file size works</translation>
    </message>
    <message>
        <source>批量转换PDF与图片，文件只在本机处理</source>
        <translation>Batch conversion of PDF files and pictures, done on this computer only</translation>
    </message>
    <message>
        <source>官方网站</source>
        <translation>Website</translation>
    </message>
    <message>
        <source>检查更新</source>
        <translation>Check for updates</translation>
    </message>
    <message>
        <source>最小化</source>
        <translation>Minimize</translation>
    </message>
    <message>
        <source>最大化</source>
        <translation>Maximize</translation>
    </message>
    <message>
        <source>还原</source>
        <translation>Restore</translation>
    </message>
    <message>
        <source>仅支持pdf格式文件</source>
        <translation>PDF files only</translation>
    </message>
    <message>
        <source>输出品质</source>
        <translation>Output quality</translation>
    </message>
    <message>
        <source>输出形式</source>
        <translation>Output form</translation>
    </message>
    <message>
        <source>拼接成1张竖屏长图</source>
        <translation>Stitch into one long vertical picture</translation>
    </message>
    <message>
        <source>压缩比例</source>
        <translation>Compression ratio</translation>
    </message>
    <message>
        <source>压缩比例越小，文件越小</source>
        <translation>Lower ratio, smaller file</translation>
    </message>
    <message>
        <source>解析PDF失败</source>
        <translation>Failed to parse the PDF</translation>
    </message>
    <message>
        <source>渲染PDF页面失败</source>
        <translation>Failed to render a PDF page</translation>
    </message>
    <message>
        <source>加载PDF页面失败</source>
        <translation>Failed to load a PDF page</translation>
    </message>
    <message>
        <source>保存图片失败</source>
        <translation>Failed to save the picture</translation>
    </message>
    <message>
        <source>处理图片失败</source>
        <translation>Failed to process the pictures</translation>
    </message>
    <message>
        <source>创建临时目录失败</source>
        <translation>Failed to create the temporary folder</translation>
    </message>
    <message>
        <source>创建文件列表失败</source>
        <translation>Failed to create the file list</translation>
    </message>
    <message>
        <source>写入文件列表失败</source>
        <translation>Failed to write the file list</translation>
    </message>
    <message>
        <source>创建转换进程失败</source>
        <translation>Failed to start the conversion process</translation>
    </message>
    <message>
        <source>读取输出异常</source>
        <translation>Failed to read the conversion output</translation>
    </message>
    <message>
        <source>转换进程错误</source>
        <translation>The conversion process failed</translation>
    </message>
    <message>
        <source>输入文件错误</source>
        <translation>The input file is invalid</translation>
    </message>
    <message>
        <source>业务失败</source>
        <translation>The compression failed</translation>
    </message>
    <message>
        <source>找不到 Ghostscript（/usr/bin/gs）</source>
        <translation>Ghostscript (/usr/bin/gs) was not found</translation>
    </message>
    <message>
        <source>输出路径错误</source>
        <translation>Invalid output path</translation>
    </message>
    <message>
        <source>无法打开图片文件</source>
        <translation>Cannot open the picture file</translation>
    </message>
    <message>
        <source>不支持该图片格式</source>
        <translation>This picture format is not supported</translation>
    </message>
    <message>
        <source>图片已损坏或不完整</source>
        <translation>The picture is damaged or incomplete</translation>
    </message>
    <message>
        <source>图片过大，超出处理限制</source>
        <translation>The picture is too large to process</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>Cancelled</translation>
    </message>
    <message>
        <source>无法压缩到指定大小</source>
        <translation>Cannot compress to the given size</translation>
    </message>
    <message>
        <source>未载入图片</source>
        <translation>No picture loaded</translation>
    </message>
    <message>
        <source>图片处理失败</source>
        <translation>Picture processing failed</translation>
    </message>
    <message>
        <source>ImageMagick 只能写出该格式</source>
        <translation>ImageMagick can only write this format</translation>
    </message>
    <message>
        <source>ImageMagick 只能读取该格式</source>
        <translation>ImageMagick can only read this format</translation>
    </message>
    <message>
        <source>MPC 由两个文件组成，无法写成单个文件</source>
        <translation>MPC consists of two files and cannot be written as one file</translation>
    </message>
    <message>
        <source>MPC 的像素存放在另一个文件中，不予读取</source>
        <translation>MPC keeps its pixels in another file and is not read</translation>
    </message>
    <message>
        <source>本机的 ImageMagick 6 只能读取 GIMP 2.8 及更早版本保存的 XCF</source>
        <translation>The ImageMagick 6 on this system reads only XCF files saved by GIMP 2.8 or earlier</translation>
    </message>
    <message>
        <source>尺寸为 0</source>
        <translation>The size is 0</translation>
    </message>
    <message>
        <source>文件超过 2 GB</source>
        <translation>The file is larger than 2 GB</translation>
    </message>
    <message>
        <source>无法在临时文件夹中写入图片副本</source>
        <translation>Cannot write a copy of the picture in the temporary folder</translation>
    </message>
    <message>
        <source>无法识别的文件内容</source>
        <translation>Unrecognised file content</translation>
    </message>
    <message>
        <source>未指定输出格式</source>
        <translation>No output format given</translation>
    </message>
    <message>
        <source>本机 ImageMagick 无法写出 SVG</source>
        <translation>This system's ImageMagick cannot write SVG</translation>
    </message>
    <message>
        <source>本机 ImageMagick 的 MAT 编码器已损坏</source>
        <translation>This system's ImageMagick MAT encoder is broken</translation>
    </message>
    <message>
        <source>本机的 ImageMagick 没有该格式的编解码器</source>
        <translation>This system's ImageMagick has no codec for this format</translation>
    </message>
    <message>
        <source>没有可用的文件名</source>
        <translation>No free file name</translation>
    </message>
    <message>
        <source>源文件或目标文件路径为空</source>
        <translation>The source or target path is empty</translation>
    </message>
    <message>
        <source>系统的 ImageMagick 安全策略禁止写出该格式</source>
        <translation>The system's ImageMagick security policy forbids writing this format</translation>
    </message>
    <message>
        <source>系统的 ImageMagick 安全策略禁止读取该格式</source>
        <translation>The system's ImageMagick security policy forbids reading this format</translation>
    </message>
    <message>
        <source>缺少相机 RAW 解码程序 ufraw-batch</source>
        <translation>The camera RAW decoder ufraw-batch is missing</translation>
    </message>
    <message>
        <source>输出目录为空</source>
        <translation>The output folder is empty</translation>
    </message>
    <message>
        <source>当前品质（%d dpi）</source>
        <translation>Current quality (%d dpi)</translation>
    </message>
    <message>
        <source>读取该文件的进程意外退出</source>
        <translation>The process reading this file stopped unexpectedly</translation>
    </message>
    <message>
        <source>处理该文件长时间没有进展，已停止</source>
        <translation>Stopped: no progress on this file for too long</translation>
    </message>
    <message>
        <source>该文件需要的内存超出限制</source>
        <translation>This file needs more memory than allowed</translation>
    </message>
    <message>
        <source>该文件需要的处理时间超出限制</source>
        <translation>This file needs more processing time than allowed</translation>
    </message>
    <message>
        <source>无法启动处理进程</source>
        <translation>Could not start the process that reads files</translation>
    </message>
    <message>
        <source>输出目录剩余空间不足，继续处理可能导致部分任务失败</source>
        <translation>The output folder is low on space and some tasks may fail.</translation>
    </message>
    <message>
        <source>成功 %1 个，失败 %2 个，取消 %3 个，未添加 %4 个</source>
        <translation>%1 succeeded, %2 failed, %3 cancelled, %4 refused</translation>
    </message>
    <message>
        <source>编码器写出的数据无法读回</source>
        <translation>The encoder wrote data that cannot be read back</translation>
    </message>
    <message>
        <source>文件已存在</source>
        <translation>The file already exists</translation>
    </message>
    <message>
        <source>无法创建输出目录</source>
        <translation>Cannot create the output folder</translation>
    </message>
    <message>
        <source>图片引用了它以外的文件或资源，不予读取</source>
        <translation>The picture refers to files or resources outside itself and is not read</translation>
    </message>
    <message>
        <source>编码器没有写出任何数据</source>
        <translation>The encoder wrote no data</translation>
    </message>
    <message>
        <source>文件内容不是可读取的图片格式</source>
        <translation>The file's content is not a picture format that can be read</translation>
    </message>
    <message>
        <source>PNG 文本块解压后超过 16 MiB</source>
        <translation>A PNG text chunk unpacks to more than 16 MiB</translation>
    </message>
    <message>
        <source>图片尺寸为 0</source>
        <translation>The picture's size is 0</translation>
    </message>
    <message>
        <source>不是 RGB 图片</source>
        <translation>Not an RGB picture</translation>
    </message>
    <message>
        <source>最小可得的文件大小（字节）</source>
        <translation>Smallest size reachable (bytes)</translation>
    </message>
    <message>
        <source>PDF与图片批量转换</source>
        <translation>Batch converter for PDFs and pictures</translation>
    </message>
    <message>
        <source>PDF转图片、图片转PDF、PDF压缩、图片压缩</source>
        <translation>PDF to pictures, pictures to PDF, PDF and picture compression</translation>
    </message>
    <message>
        <source>PDF;图片;转换;压缩;</source>
        <translation>PDF;picture;image;convert;compress;</translation>
    </message>
    <message>
        <source>PDF文件受密码保护，请先移除密码再添加</source>
        <translation>The PDF is protected by a password. Remove the password, then add the file again</translation>
    </message>
    <message>
        <source>业务成功</source>
        <translation>Succeeded</translation>
    </message>
    <message>
        <source>压缩PDF体积</source>
        <translation>Compress PDF</translation>
    </message>
    <message>
        <source>压缩图片体积</source>
        <translation>Compress Images</translation>
    </message>
    <message>
        <source>获取目录异常</source>
        <translation>Cannot find the program's folder</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>%1（%2）</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>使用帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>失败原因说明</source>
        <translation>Why files fail</translation>
    </message>
    <message>
        <source>无法启动文件管理器，请手动打开：</source>
        <translation>No file manager could be started. Open this location yourself:</translation>
    </message>
    <message>
        <source>无法打开帮助页面，请用浏览器打开：</source>
        <translation>The help page could not be opened. Open this file in a web browser:</translation>
    </message>
    <message>
        <source>该文件正在停止转换，请稍后再试。</source>
        <translation>This file is still stopping. Please try again in a moment.</translation>
    </message>
</context>
</TS>
